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

// One date element of a pattern: the letters it takes, its text in the
// pattern and the conversion the template writes for it (none: not added).
struct Element {
  int take = 1;
  const char* piece = nullptr;
  const char* conversion = nullptr;
};

// Length of the run of one date letter starting at text[i] (up to four).
int run_length(const char* text, int i) {
  char c = text[i];
  int run = 1;
  if (c == 'D' || c == 'M' || c == 'Y') {
    while (run < 4 && text[i + run] == c) ++run;
  }
  return run;
}

// The state of one parse: the entry being filled, the texts being built,
// the position of the next value and how often each element appeared.
struct PatternParse {
  FormatEntry& out;
  Builder build{out};
  int next = 0;
  bool error = false;
  int days = 0, months = 0, years = 0;

  Element day(int run) {
    bool ddd = run >= 3;
    out.flags |= ddd ? kFlagDDD : kFlagDD;
    out.max_day = ddd ? 366 : 31;
    out.min_day = 1;
    out.day_pos = next++;
    ++days;
    return ddd ? Element{3, "DDD", "%03d"} : Element{2, "DD", "%02d"};
  }

  Element month(int run) {
    bool mmm = run >= 3;
    out.flags |= mmm ? kFlagMMM : kFlagMM;
    out.month_pos = next++;
    ++months;
    return mmm ? Element{3, "MMM", "%3.3s"} : Element{2, "MM", "%02d"};
  }

  Element year(int run) {
    bool yyyy = run >= 4;
    out.flags |= yyyy ? kFlagYYYY : kFlagYY;
    out.year_pos = next++;
    ++years;
    return yyyy ? Element{4, "YYYY", "%4d"} : Element{2, "YY", "%02d"};
  }

  // The element a run of `run` letters `c` starts; a single D, M or Y, or
  // any other letter, is an error that takes one character.
  Element element(char c, int run) {
    if (run >= 2 && c == 'D') return day(run);
    if (run >= 2 && c == 'M') return month(run);
    if (run >= 2 && c == 'Y') return year(run);
    error = true;
    return {};
  }

  // Adds the element found at `at`, unless it runs past the pattern's 11
  // characters.
  void add(const Element& found, int at) {
    if (!found.piece) return;
    if (at + found.take > kPatternWidth) {
      error = true;
      return;
    }
    build.add(found.piece, found.take, found.conversion, std::strlen(found.conversion));
  }

  bool repeated() const { return days > 1 || months > 1 || years > 1; }
};

void upper_case(char* text) {
  for (int i = 0; i < kPatternWidth && text[i]; ++i) {
    char u = ascii::to_upper(text[i]);
    if (u != text[i]) text[i] = u;
  }
}

FormatEntry empty_entry() {
  FormatEntry e{};
  e.min_year = 0;
  e.max_year = 199;
  e.kind = RVSDATE_KIND_CALENDAR;
  e.month_pos = 2;
  return e;
}

// The pattern is blank-padded to its full width.
void pad_pattern(FormatEntry& e, size_t len) {
  std::memset(e.pattern + len, ' ', kPatternWidth - len);
  e.pattern[kPatternWidth] = '\0';
}

// Only these combinations of elements make a date; a numeric month without
// blanks in the template is read by position.
bool accept_combination(FormatEntry& e) {
  switch (e.flags) {
    case kFlagDDD | kFlagYYYY:
    case kFlagDD | kFlagMM | kFlagYY:
    case kFlagDD | kFlagMM | kFlagYYYY:
    case kFlagDD | kFlagMMM | kFlagYY:
    case kFlagDD | kFlagMMM | kFlagYYYY:
      if ((e.flags & kFlagMM) && !std::strchr(e.output, ' ')) plan_by_position(e);
      e.flags |= kFlagParsed;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool parse_pattern(char* text, FormatEntry& out) {
  if (!text) return false;
  upper_case(text);
  out = empty_entry();
  PatternParse parse{out};
  int i = 0;
  while (text[i] && i < kPatternWidth) {
    char c = text[i];
    if (is_delimiter(c)) {
      parse.build.add(&c, 1, &c, 1);
      ++i;
      continue;
    }
    Element found = parse.element(c, run_length(text, i));
    parse.add(found, i);
    i += found.take;
  }
  pad_pattern(out, parse.build.plen);
  if (parse.error || parse.repeated()) return false;
  return accept_combination(out);
}

}  // namespace qx::date
