#include "date/text_parser.h"

#include <cstring>

#include "common/ascii.h"
#include "date/calendar.h"
#include "date/clock.h"

namespace qx::date {
namespace {

// Character classes by table: the shape check looks at every character.
constexpr unsigned char kDigit = 1, kLetter = 2;
struct Classes {
  unsigned char of[256];
  constexpr Classes() : of() {
    for (int c = 0; c < 256; ++c) of[c] = ascii::is_digit(c) ? kDigit : ascii::is_alpha(c) ? kLetter : 0;
  }
};
constexpr Classes kClasses;
unsigned char class_of(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

bool is_digit(char c) { return class_of(c) == kDigit; }
bool is_letter(char c) { return class_of(c) == kLetter; }
bool is_alnum(char c) { return class_of(c) != 0; }
using ascii::is_space;

// Bounded view of the text: positions past its end read as NUL, so the
// checks never look at whatever follows the text in the caller's area.
struct Text {
  const char* p;
  size_t len;
  char at(size_t i) const { return i < len ? p[i] : '\0'; }
};

// Reads a decimal number the way scanf's "%Nd" does: leading white space is
// skipped, then at most `width` characters of sign and digits. False when no
// digit follows.
bool scan_int(const Text& t, size_t& pos, int width, int32_t& value) {
  while (is_space(t.at(pos))) ++pos;
  bool negative = false;
  int used = 0;
  char c = t.at(pos);
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++pos;
    ++used;
  }
  int32_t v = 0;
  int digits = 0;
  while (used < width && is_digit(t.at(pos))) {
    v = v * 10 + (t.at(pos) - '0');  // at most four digits: no overflow
    ++pos;
    ++used;
    ++digits;
  }
  if (digits == 0) return false;
  value = negative ? -v : v;
  return true;
}

// Scans the three values of a numeric-month text with the entry's output
// template as the scan format. Returns how many values were read.
int scan_with_template(const char* tmpl, const Text& t, int32_t values[3]) {
  size_t pos = 0;
  int n = 0;
  for (const char* f = tmpl; *f && n < 3;) {
    if (*f == '%') {
      ++f;
      int width = 0;
      while (is_digit(*f)) width = width * 10 + (*f++ - '0');
      if (*f != 'd') return n;  // only numbers are read this way
      ++f;
      if (!scan_int(t, pos, width > 0 ? width : 10, values[n])) return n;
      ++n;
    } else if (is_space(*f)) {
      while (is_space(t.at(pos))) ++pos;
      ++f;
    } else {
      if (t.at(pos) != *f) return n;
      ++pos;
      ++f;
    }
  }
  return n;
}

int read_digits(const Text& t, size_t pos, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + (t.at(pos + i) - '0');
  return v;
}

bool starts(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix) {
    if (*s != *prefix) return false;
  }
  return true;
}

bool shape_fits(const FormatEntry& entry, const Text& t) {
  size_t width = kPatternWidth;
  while (width > t.len && entry.pattern[width - 1] == ' ') --width;
  if (t.len < width) return false;
  for (size_t i = 0; i < width; ++i) {
    char pc = entry.pattern[i];
    unsigned char tc = class_of(t.p[i]);
    if (class_of(pc) == kLetter) {
      if (pc == 'M' ? tc == 0 : tc != kDigit) return false;  // Y and D need digits
    } else if (tc != 0) {
      return false;
    }
  }
  return true;
}

constexpr int32_t kFirstYear = 1900;     // year part 0
constexpr int32_t kTwoDigitPivot = 60;   // two-digit years below it are 20xx

bool is_keyword_separator(char c) { return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/'; }

bool match_keyword(const FormatEntry& entry, const Text& t, int32_t& value) {
  size_t klen = std::strlen(entry.pattern);
  if (t.len < klen || std::memcmp(t.p, entry.pattern, klen) != 0) return false;
  int32_t day = 0;
  if (!(entry.flags & (kFlagDD | kFlagDDD))) {
    char next = t.at(klen);
    if (next != '\0' && next != ' ') return false;
  } else {
    if (!is_keyword_separator(t.at(klen))) return false;
    size_t s = klen + 1;
    size_t pos = s;
    if (!scan_int(t, pos, 4, day)) day = 0;  // a missing number counts as 0
    if (day < entry.min_day || day > entry.max_day) return false;
    char c1 = t.at(s), c2 = t.at(s + 1), c3 = t.at(s + 2), c4 = t.at(s + 3);
    if (is_letter(c1) || is_letter(c2) || is_letter(c3) || is_alnum(c4)) return false;
    if (c2 == ' ' && is_alnum(c3)) return false;
  }
  if (entry.flags & kFlagRelative) {
    int32_t moved;
    if (!date_of_day_number(day_number(today_local()) + entry.base, moved)) return false;
    value = moved;
  } else {
    value = entry.base + day;
  }
  return true;
}

bool blank_and_zero(const Text& t) {
  size_t n = t.len < static_cast<size_t>(kPatternWidth) ? t.len : kPatternWidth;
  size_t i = 0;
  while (i < n && t.p[i] == ' ') ++i;
  size_t j = i;
  while (j < n && t.p[j] == '0') ++j;
  if (j == n) return true;  // blanks, then only zeros (or nothing)
  if (i > 0) return false;
  while (j < n && t.p[j] == ' ') ++j;
  return j == n;  // zeros, then only blanks
}


// Shape check and scan in one pass, for an entry read by position (see
// plan_by_position): the same answer as the shape check and the scan.
bool scan_fixed(const FormatEntry& entry, const Text& t, int32_t values[3]) {
  const size_t n = entry.plan_len;
  if (t.len < n) return false;
  values[0] = values[1] = values[2] = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t step = entry.plan[i];
    char c = t.p[i];
    if (step < 3) {
      unsigned d = static_cast<unsigned char>(c) - '0';
      if (d > 9) return false;  // a letter under MM fails the scan as surely
      values[step] = values[step] * 10 + static_cast<int32_t>(d);
    } else if (step == kPlanSame ? c != entry.pattern[i] : class_of(c) != 0) {
      return false;
    }
  }
  // The pattern's padding: the text's characters there, up to the 11th,
  // must be neither letters nor digits.
  size_t end = t.len < static_cast<size_t>(kPatternWidth) ? t.len : kPatternWidth;
  for (size_t i = n; i < end; ++i) {
    if (class_of(t.p[i]) != 0) return false;
  }
  return true;
}

}  // namespace

bool match_date_format(const FormatEntry& entry, const char* text, size_t len, int32_t& value, bool fast) {
  Text t{text, len};
  int32_t year = 0, day = 0, month = 0;
  bool has_month = (entry.flags & (kFlagMM | kFlagMMM)) != 0;
  if ((entry.flags & kFlagByPosition) && fast) {
    int32_t values[3] = {0, 0, 0};
    if (!scan_fixed(entry, t, values)) return false;
    auto in_slot = [](int32_t pos) { return pos >= 0 && pos <= 2; };
    if (!in_slot(entry.month_pos) || !in_slot(entry.day_pos) || !in_slot(entry.year_pos)) return false;
    month = values[entry.month_pos];
    day = values[entry.day_pos];
    year = values[entry.year_pos];
  } else if (!shape_fits(entry, t)) {
    return false;
  } else if (entry.flags & kFlagMM) {
    int32_t values[3] = {0, 0, 0};
    if (scan_with_template(entry.output, t, values) < 3) return false;
    auto in_slot = [](int32_t pos) { return pos >= 0 && pos <= 2; };
    if (!in_slot(entry.month_pos) || !in_slot(entry.day_pos) || !in_slot(entry.year_pos)) return false;
    month = values[entry.month_pos];
    day = values[entry.day_pos];
    year = values[entry.year_pos];
  } else {
    const char* pat = entry.pattern;
    for (size_t p = 0; p < static_cast<size_t>(kPatternWidth) && pat[p];) {
      if (starts(pat + p, "YYYY")) {
        year = read_digits(t, p, 4);
        p += 4;
      } else if (starts(pat + p, "YY")) {
        year = read_digits(t, p, 2);
        p += 2;
      } else if (starts(pat + p, "DDD")) {
        day = read_digits(t, p, 3);
        p += 3;
      } else if (starts(pat + p, "DD")) {
        day = read_digits(t, p, 2);
        p += 2;
      } else if (starts(pat + p, "MMM")) {
        char name[3] = {t.at(p), t.at(p + 1), t.at(p + 2)};
        month = month_by_abbreviation(name);
        p += 3;
      } else {
        ++p;
      }
    }
  }
  // Four digits are a full year, 1900 or later (a smaller one names no date
  // of the service). Two digits read as 1960 to 2059, month name or not, so
  // that whatever a YY pattern prints for those years reads back.
  if (entry.flags & kFlagYYYY) {
    if (year < kFirstYear) return false;
    year -= kFirstYear;
  } else if (year >= 0 && year < kTwoDigitPivot) {
    year += 100;
  }
  if (year < entry.min_year || year > entry.max_year) return false;
  if (day < entry.min_day || day > entry.max_day) return false;
  if (!has_month) {
    value = entry.base + year * 1000 + day;
    return true;
  }
  if (month < 1 || month > 12) return false;
  bool leap = is_leap_year(static_cast<int64_t>(year) + 1900);
  int32_t length = kMonths[month].days + ((month == 2 && leap) ? 1 : 0);
  int32_t lowest = month == 1 ? 0 : 1;
  if (day < lowest || day > length) return false;
  value = entry.base + year * 1000 + kDaysBeforeMonth[month] + day + ((month >= 3 && leap) ? 1 : 0);
  // Day 0 of January 1900 would be the value of ZEROS, which a calendar
  // text does not name.
  return value != 0;
}

size_t upper_case_text(char* text, size_t cap) {
  size_t i = 0;
  for (; i < cap && text[i]; ++i) {
    if (ascii::is_lower(text[i])) text[i] = ascii::to_upper(text[i]);
  }
  return i;
}

bool parse_date_text(const RVSDATE_HANDLE& handle, const char* text, size_t len, DateMatch& out) {
  Text t{text, len};
  int32_t value = 0;
  if (match_date_format(handle.current, text, len, value)) {
    out = {&handle.current, value};
    return true;
  }
  for (const FormatEntry& entry : kKeywordTable) {
    bool hit = entry.is_keyword() ? match_keyword(entry, t, value) : match_date_format(entry, text, len, value);
    if (hit) {
      out = {&entry, value};
      return true;
    }
  }
  if (match_date_format(handle.default_format, text, len, value)) {
    out = {&handle.default_format, value};
    return true;
  }
  if (blank_and_zero(t)) {
    out = {&kKeywordTable[kZerosEntry], 0};
    return true;
  }
  return false;
}

}  // namespace qx::date
