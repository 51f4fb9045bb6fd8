#include "date/pattern_parser.h"

#include <cstring>

#include "common/ascii.h"
#include "qx/date.h"

namespace qx::date {
namespace {

bool is_delimiter(char c) { return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/'; }

// Builds the pattern and template texts; an element is only appended while
// it ends inside the pattern's 11 characters, so neither buffer can fill.
struct Builder {
  FormatEntry& e;
  size_t plen = 0, olen = 0;
  void add(const char* piece, size_t pn, const char* conversion, size_t on) {
    if (plen + pn >= sizeof e.pattern || olen + on >= sizeof e.output) return;
    std::memcpy(e.pattern + plen, piece, pn);
    std::memcpy(e.output + olen, conversion, on);
    plen += pn;
    olen += on;
    e.pattern[plen] = '\0';
    e.output[olen] = '\0';
  }
};

// A numeric-month template without blanks puts every element at its pattern
// position: the values are the runs of digits under MM, DD, YY and YYYY, and
// each delimiter before the third value must match exactly (as a scan with
// the template would demand); later ones only must not be letters or digits.
void plan_by_position(FormatEntry& e) {
  int field = -1;
  char previous = 0;
  uint8_t len = 0;
  for (; len < kPatternWidth && e.pattern[len] != ' ' && e.pattern[len]; ++len) {
    char c = e.pattern[len];
    if (c == 'M' || c == 'D' || c == 'Y') {
      if (c != previous) ++field;
      e.plan[len] = static_cast<uint8_t>(field);
    } else {
      e.plan[len] = field < 2 ? kPlanSame : kPlanNotAlnum;
    }
    previous = c;
  }
  e.plan_len = len;
  e.flags |= kFlagByPosition;
}

}  // namespace

bool parse_pattern(char* text, FormatEntry& out) {
  if (!text) return false;
  for (int i = 0; i < kPatternWidth && text[i]; ++i) {
    char u = ascii::to_upper(text[i]);
    if (u != text[i]) text[i] = u;
  }

  out = FormatEntry{};
  out.min_year = 0;
  out.max_year = 199;
  out.kind = RVSDATE_KIND_CALENDAR;
  out.month_pos = 2;
  Builder build{out};
  int next = 0;
  bool error = false;
  int days = 0, months = 0, years = 0;  // how often each element appears

  int i = 0;
  while (text[i] && i < kPatternWidth) {
    // Length of the run of one letter starting here (up to four).
    char c = text[i];
    int run = 1;
    if (c == 'D' || c == 'M' || c == 'Y') {
      while (run < 4 && text[i + run] == c) ++run;
    }
    int take = 1;
    const char* piece = nullptr;
    const char* conversion = nullptr;
    if (is_delimiter(c)) {
      build.add(&c, 1, &c, 1);
      ++i;
      continue;
    }
    if (c == 'D' && run >= 2) {
      bool ddd = run >= 3;
      take = ddd ? 3 : 2;
      out.flags |= ddd ? kFlagDDD : kFlagDD;
      out.max_day = ddd ? 366 : 31;
      out.min_day = 1;
      out.day_pos = next++;
      piece = ddd ? "DDD" : "DD";
      conversion = ddd ? "%03d" : "%02d";
      ++days;
    } else if (c == 'M' && run >= 2) {
      bool mmm = run >= 3;
      take = mmm ? 3 : 2;
      out.flags |= mmm ? kFlagMMM : kFlagMM;
      out.month_pos = next++;
      piece = mmm ? "MMM" : "MM";
      conversion = mmm ? "%3.3s" : "%02d";
      ++months;
    } else if (c == 'Y' && run >= 2) {
      bool yyyy = run >= 4;
      take = yyyy ? 4 : 2;
      out.flags |= yyyy ? kFlagYYYY : kFlagYY;
      out.year_pos = next++;
      piece = yyyy ? "YYYY" : "YY";
      conversion = yyyy ? "%4d" : "%02d";
      ++years;
    } else {
      error = true;  // a single D, M or Y, or an unsupported delimiter
    }
    if (piece) {
      if (i + take > kPatternWidth) {
        error = true;  // the element would run past the pattern's 11 characters
      } else {
        build.add(piece, take, conversion, std::strlen(conversion));
      }
    }
    i += take;
  }

  size_t len = build.plen;
  std::memset(out.pattern + len, ' ', kPatternWidth - len);
  out.pattern[kPatternWidth] = '\0';

  if (error || days > 1 || months > 1 || years > 1) return false;
  switch (out.flags) {
    case kFlagDDD | kFlagYYYY:
    case kFlagDD | kFlagMM | kFlagYY:
    case kFlagDD | kFlagMM | kFlagYYYY:
    case kFlagDD | kFlagMMM | kFlagYY:
    case kFlagDD | kFlagMMM | kFlagYYYY:
      if ((out.flags & kFlagMM) && !std::strchr(out.output, ' ')) plan_by_position(out);
      out.flags |= kFlagParsed;
      return true;
    default:
      return false;
  }
}

}  // namespace qx::date
