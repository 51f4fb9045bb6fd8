// Requests that read, check and print external forms.
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/bounded.h"
#include "common/logical.h"
#include "date/calendar.h"
#include "date/errors.h"
#include "date/formatter.h"
#include "date/handle.h"
#include "date/pattern_parser.h"
#include "date/text_parser.h"
#include "qx/msg.h"

namespace qx::date {
namespace {

// Preset into the output text by both printing requests, so any failure after that point leaves
// this text as the printed result.
constexpr char kInvalid[] = "**INVALID**";

// On a match, stores the internal value in to_date.date and the matched entry's kind in kind; any
// parse failure is reported as RVSDATE_ERR_FORMAT.
uint32_t parse_into(RVSDATE_HANDLE* h, RVSDATE_RESULT* r, RVSDATE_REQUEST* q, char* text, size_t len) {
  DateMatch match{};
  if (!parse_date_text(*h, text, len, match)) return fail(r, RVSDATE_ERR_FORMAT);
  q->to_date.date = match.value;
  q->kind = match.entry->kind;
  return QX_STS_SUCCESS;
}

// Keyword entries print only the day part: 9988005 gives day 5, and "USER/%03d" prints "USER/005
// ".
void print_found(const FormatEntry& form, int32_t date, RVSDATE_REQUEST* q) {
  if (form.is_keyword()) {
    print_keyword(form, date % 1000, q->to_date.text);  // kind is not written
  } else {
    print_date(form, date, q->to_date.text);
    q->kind = form.kind;
  }
}

// The parsed form of a pattern, or null when it is refused. The parser's
// result depends on no more than the first 14 characters, so a pattern whose
// first 15 equal the last one's has its result. The letters among the first
// 11 are upper-cased in place either way, as the parser does.
const FormatEntry* cached_pattern(RVSDATE_HANDLE& h, char* format) {
  auto& cache = h.format_cache;
  // Upper-casing before the comparison lets "mm/dd/yyyy" and "MM/DD/YYYY" share one cache entry.
  for (int i = 0; i < kPatternWidth && format[i]; ++i) {
    if (ascii::is_lower(format[i])) format[i] = ascii::to_upper(format[i]);
  }
  // The key is capped at 15 characters, so two patterns that differ only after the fifteenth
  // character share a result.
  size_t len = strnlen(format, sizeof cache.key - 1);
  // A refused pattern is cached too, with accepted false, so repeating it skips the parser as
  // well.
  if (!cache.valid || cache.key_len != len || std::memcmp(cache.key, format, len) != 0) {
    cache.accepted = parse_pattern(format, cache.entry);
    std::memcpy(cache.key, format, len);
    cache.key_len = len;
    cache.valid = true;
  }
  return cache.accepted ? &cache.entry : nullptr;
}

}  // namespace

void installation_format(FormatEntry& out) {
  // A private copy: the parser upper-cases its text in place.
  std::string text = qx::logical_value("QXI_DATEFMT").value_or("MM/DD/YYYY");
  // A refused QXI_DATEFMT falls back to "DD-MMM-YYYY".
  if (!parse_pattern(text.data(), out)) out = kDefaultFormat;
}

uint32_t text_to_date(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  // Upper-casing finds the length too; a text without a terminator inside
  // the area is refused (it has been upper-cased all the same).
  size_t len = upper_case_text(q->from_date.text, sizeof q->from_date.text);
  // A length equal to the area's size means no NUL was found.
  if (len == sizeof q->from_date.text) return fail(r, RVSDATE_ERR_FORMAT);
  return parse_into(*slot, r, q, q->from_date.text, len);
}

uint32_t keyword_to_date(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  if (!q->format) return fail(r, RVSDATE_ERR_FORMAT);
  char text[100];
  // Appends the number as at least three digits, so "USER" with 5 becomes "USER005"; a longer text
  // is cut to 99 characters.
  if (std::snprintf(text, sizeof text, "%s%03d", q->format, q->num_days) < 0) return fail(r, RVSDATE_ERR_FORMAT);
  return parse_into(*slot, r, q, text, upper_case_text(text, sizeof text));
}

uint32_t check_conflict(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  // The to date is looked up first, so when both have no form, the TO error is the one reported.
  const FormatEntry* to = find_form(**slot, q->to_date.date);
  if (!to) return fail(r, RVSDATE_ERR_TO_DATE);
  const FormatEntry* from = find_form(**slot, q->from_date.date);
  if (!from) return fail(r, RVSDATE_ERR_FROM_DATE);
  if (!kinds_may_meet(to->kind, from->kind, q->to_date.date == q->from_date.date)) {
    return fail(r, RVSDATE_ERR_CONFLICT);
  }
  return QX_STS_SUCCESS;
}

uint32_t date_kind(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  const FormatEntry* form = find_form(**slot, q->to_date.date);
  if (!form) return fail(r, RVSDATE_ERR_FORMAT);
  q->kind = form->kind;
  return QX_STS_SUCCESS;
}

uint32_t set_format(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  RVSDATE_HANDLE* h = *slot;
  if (!q->format) return fail(r, RVSDATE_ERR_FORMAT);
  // The text is compared with the current template, not its pattern; an equal text changes
  // nothing.
  if (std::strcmp(q->format, h->current.output) == 0) return QX_STS_SUCCESS;
  if (begins_default(q->format)) {
    installation_format(h->current);
    return QX_STS_SUCCESS;
  }
  FormatEntry parsed;
  // Parsing into a local leaves the current format unchanged when the pattern is refused, although
  // q->format is still upper-cased.
  if (!parse_pattern(q->format, parsed)) return fail(r, RVSDATE_ERR_FORMAT);
  h->current = parsed;
  return QX_STS_SUCCESS;
}

uint32_t check_format(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  if (!q->format) return fail(r, RVSDATE_ERR_FORMAT);
  // Accepts the same texts as set_format, but leaves the handle unchanged.
  if (std::strcmp(q->format, (*slot)->current.output) == 0 || begins_default(q->format)) {
    return QX_STS_SUCCESS;
  }
  FormatEntry parsed;
  return parse_pattern(q->format, parsed) ? QX_STS_SUCCESS : fail(r, RVSDATE_ERR_FORMAT);
}

uint32_t format_date(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  RVSDATE_HANDLE* h = *slot;
  copy_text(q->to_date.text, sizeof q->to_date.text, kInvalid);
  int32_t date = q->from_date.date;
  const FormatEntry* form = find_form(*h, date);
  if (!form) return fail(r, RVSDATE_ERR_FORMAT);
  // Keyword dates ignore the requested format and leave kind unchanged.
  if (form->is_keyword()) {
    print_keyword(*form, date % 1000, q->to_date.text);
    return QX_STS_SUCCESS;
  }
  if (!q->format) return fail(r, RVSDATE_ERR_FORMAT);
  // Here DEFAULT means the handle's default_format. SET_FORMAT uses the installation format for
  // DEFAULT instead.
  const FormatEntry* output = &h->default_format;
  if (!begins_default(q->format)) {
    output = cached_pattern(*h, q->format);
    if (!output) return fail(r, RVSDATE_ERR_FORMAT);
  }
  print_date(*output, date, q->to_date.text);
  q->kind = output->kind;
  return QX_STS_SUCCESS;
}

uint32_t format_current(RVSDATE_HANDLE** slot, RVSDATE_RESULT* r, RVSDATE_REQUEST* q) {
  RVSDATE_HANDLE* h = *slot;
  copy_text(q->to_date.text, sizeof q->to_date.text, kInvalid);
  int32_t date = q->from_date.date;
  // A calendar date prints in the current format without a table lookup. Other dates print in
  // whichever form covers them.
  if (is_calendar_date(date)) {
    print_date(h->current, date, q->to_date.text);
    q->kind = h->current.kind;
    return QX_STS_SUCCESS;
  }
  const FormatEntry* form = find_form(*h, date);
  if (!form) return fail(r, RVSDATE_ERR_FORMAT);
  print_found(*form, date, q);
  return QX_STS_SUCCESS;
}

bool begins_default(const char* format) {
  static constexpr char kDefault[] = "DEFAULT";
  // Only a prefix is tested, so "DEFAULTX" also counts as DEFAULT.
  for (int i = 0; i < 7; ++i) {
    if (format[i] != kDefault[i]) return false;  // stops at the text's NUL too
  }
  return true;
}

}  // namespace qx::date
