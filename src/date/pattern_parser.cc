#include "date/pattern_parser.h"

#include <cstring>

namespace qx::date {
namespace {

bool is_delimiter(char c) { return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends within the fixed buffers of the entry; callers never exceed them
// because elements are only appended while they end inside the pattern.
void append(char* dst, size_t cap, const char* src) {
  size_t len = strnlen(dst, cap);
  size_t add = std::strlen(src);
  if (len + add >= cap) return;
  std::memcpy(dst + len, src, add + 1);
}

}  // namespace

bool parse_pattern(char* text, FormatEntry& out) {
  if (!text) return false;
  for (int i = 0; i < kPatternWidth && text[i]; ++i) {
    char u = upper(text[i]);
    if (u != text[i]) text[i] = u;
  }

  out = FormatEntry{};
  out.min_year = 0;
  out.max_year = 199;
  out.kind = 1;
  out.month_pos = 2;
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
      char delimiter[2] = {c, '\0'};
      append(out.pattern, sizeof out.pattern, delimiter);
      append(out.output, sizeof out.output, delimiter);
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
        append(out.pattern, sizeof out.pattern, piece);
        append(out.output, sizeof out.output, conversion);
      }
    }
    i += take;
  }

  size_t len = strnlen(out.pattern, kPatternWidth);
  std::memset(out.pattern + len, ' ', kPatternWidth - len);
  out.pattern[kPatternWidth] = '\0';

  if (error || days > 1 || months > 1 || years > 1) return false;
  switch (out.flags) {
    case kFlagDDD | kFlagYYYY:
    case kFlagDD | kFlagMM | kFlagYY:
    case kFlagDD | kFlagMM | kFlagYYYY:
    case kFlagDD | kFlagMMM | kFlagYY:
    case kFlagDD | kFlagMMM | kFlagYYYY:
      return true;
    default:
      return false;
  }
}

}  // namespace qx::date
