#include "date/formatter.h"

#include <cstring>

#include "common/ascii.h"
#include "date/calendar.h"

namespace qx::date {
namespace {

// A template value: a number, or a month name (for "%3.3s").
struct Value {
  const char* text;  // null for a number
  int32_t number;
};

// Output of one template. Templates are at most 23 characters with at most
// three conversions, widths are clamped to 16 and a number takes at most 11
// characters, so 23 + 3 * (16 + 11) characters always fit without checks.
struct Sink {
  char buf[128];
  size_t len = 0;
  void put(char c) { buf[len++] = c; }
};
static_assert(sizeof(FormatEntry::output) - 1 + 3 * (16 + 11) <= sizeof(Sink::buf));

void put_number(Sink& out, int64_t v, int width, bool zero_pad) {
  char digits[24];
  int n = 0;
  bool negative = v < 0;
  uint32_t u = static_cast<uint32_t>(negative ? -v : v);  // |int32| fits
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  int body = n + (negative ? 1 : 0);
  if (!zero_pad) {
    for (int i = body; i < width; ++i) out.put(' ');
  }
  if (negative) out.put('-');
  if (zero_pad) {
    for (int i = body; i < width; ++i) out.put('0');
  }
  while (n) out.put(digits[--n]);
}

void put_text(Sink& out, const char* s, int width, int precision) {
  size_t len = strnlen(s, 16);
  if (precision >= 0 && len > static_cast<size_t>(precision)) len = precision;
  for (size_t i = len; static_cast<int>(i) < width; ++i) out.put(' ');
  for (size_t i = 0; i < len; ++i) out.put(s[i]);
}

// Prints a template with up to three values, in order, and leaves 11
// characters, blank-padded, and a NUL in `out`. The templates come from
// the table and the pattern parser: %d and %s with a zero flag, a width
// and a precision; each conversion takes the next value.
void render(const char* tmpl, const Value* values, int count, char out[12]) {
  Sink sink;
  int next = 0;
  const char* end = tmpl + strnlen(tmpl, sizeof(FormatEntry::output) - 1);
  for (const char* f = tmpl; f < end; ++f) {
    if (*f != '%') {
      sink.put(*f);
      continue;
    }
    const char* start = f++;
    bool zero = false;
    if (f < end && *f == '0') {
      zero = true;
      ++f;
    }
    int width = 0, precision = -1;
    while (f < end && ascii::is_digit(*f)) width = width * 10 + (*f++ - '0');
    if (f < end && *f == '.') {
      precision = 0;
      ++f;
      while (f < end && ascii::is_digit(*f)) precision = precision * 10 + (*f++ - '0');
    }
    if (width > 16) width = 16;
    if (f >= end || (*f != 'd' && *f != 's') || next >= 3) {  // not a conversion of ours: as it stands
      for (const char* c = start; c < end && c <= f; ++c) sink.put(*c);
      if (f >= end) break;
      continue;
    }
    Value v = next < count ? values[next] : Value{nullptr, 0};
    ++next;
    if (v.text) {
      put_text(sink, v.text, width, precision);
    } else {
      put_number(sink, v.number, width, zero);
    }
  }
  size_t n = sink.len < static_cast<size_t>(kPatternWidth) ? sink.len : kPatternWidth;
  std::memcpy(out, sink.buf, n);
  std::memset(out + n, ' ', kPatternWidth - n);
  out[kPatternWidth] = '\0';
}

// Prints a pattern made by the parser element by element: each element's
// conversion (%02d, %03d, %4d, %3.3s) prints exactly the element's width
// for a value that fits it, so the result is the template's. False when a
// value does not fit; the template is printed then.
bool render_by_pattern(const FormatEntry& e, const Value values[3], char out[12]) {
  static constexpr int32_t kLimit[5] = {1, 10, 100, 1000, 10000};
  const char* p = e.pattern;
  size_t i = 0;
  while (i < static_cast<size_t>(kPatternWidth)) {
    char c = p[i];
    if (c != 'M' && c != 'D' && c != 'Y') {
      out[i++] = c;  // a delimiter or the padding
      continue;
    }
    size_t run = 1;
    while (run < 4 && i + run < static_cast<size_t>(kPatternWidth) && p[i + run] == c) ++run;
    int32_t pos = c == 'M' ? e.month_pos : c == 'D' ? e.day_pos : e.year_pos;
    if (pos < 0 || pos > 2) return false;
    const Value& v = values[pos];
    if (v.text) {
      if (run != 3 || strnlen(v.text, 3) < 3) return false;
      std::memcpy(out + i, v.text, 3);
    } else {
      int32_t n = v.number;
      // %4d pads with blanks: only a four-digit year prints as its digits.
      int32_t low = run == 4 ? 1000 : 0;
      if (n < low || n >= kLimit[run]) return false;
      for (size_t k = run; k-- > 0; n /= 10) out[i + k] = static_cast<char>('0' + n % 10);
    }
    i += run;
  }
  out[kPatternWidth] = '\0';
  return true;
}

}  // namespace

namespace {

// Whether an entry can cover some date from 1 to 199999 (year part 0 to 199;
// day 0 only with a year part of 1 or more, since 0 itself is ZEROS).
bool may_cover_calendar(const FormatEntry& e) {
  bool years = e.min_year <= 199 && e.max_year >= 0;
  bool days = (e.max_day >= 1 && e.min_day <= 999) || (e.min_day <= 0 && e.max_day >= 0 && e.max_year >= 1);
  return years && days;
}

// The first table entry that may cover such a date; the entries before it
// cover ZEROS or keyword years (9988 and up) only, so lookups skip them.
int first_calendar_entry() {
  int i = 0;
  while (i < kKeywordCount && !may_cover_calendar(kKeywordTable[i])) ++i;
  return i;
}

}  // namespace

const FormatEntry* find_table_form(int32_t date, int from) {
  for (int i = from; i < kKeywordCount; ++i) {
    if (kKeywordTable[i].covers(date)) return &kKeywordTable[i];
  }
  return nullptr;
}

const FormatEntry* find_form(const RVSDATE_HANDLE& handle, int32_t date) {
  if (handle.current.covers(date)) return &handle.current;
  static const int kFirstCalendar = first_calendar_entry();
  bool calendar_years = date > 0 && date / 1000 <= 199;
  return find_table_form(date, calendar_years ? kFirstCalendar : 0);
}

void print_keyword(const FormatEntry& entry, int32_t day, char out[12]) {
  Value v{nullptr, day};
  render(entry.output, &v, 1, out);
}

void print_date(const FormatEntry& entry, int32_t date, char out[12]) {
  int32_t year_part = date / 1000, day_of_year = date % 1000;
  Value values[3] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
  auto slot = [](int32_t pos) { return (pos >= 0 && pos <= 2) ? pos : 2; };
  // YY prints the year's last two digits (the parser reads them back as
  // 1960-2059); the year part itself would print 2026 as "126".
  int32_t year = year_part;
  if (entry.flags & kFlagYYYY) {
    year += 1900;
  } else if (entry.flags & kFlagYY) {
    year %= 100;
  }
  values[slot(entry.year_pos)].number = year;
  if (entry.flags & kFlagDDD) {
    values[slot(entry.day_pos)].number = day_of_year;
  } else {
    MonthDay md = month_and_day(day_of_year, is_leap_year(static_cast<int64_t>(year_part) + 1900));
    values[slot(entry.day_pos)].number = md.day;
    if (entry.flags & kFlagMMM) {
      values[slot(entry.month_pos)].text = kMonths[md.month].name;
    } else {
      values[slot(entry.month_pos)].number = md.month;
    }
  }
  if ((entry.flags & kFlagParsed) && render_by_pattern(entry, values, out)) return;
  render(entry.output, values, 3, out);
}

}  // namespace qx::date
