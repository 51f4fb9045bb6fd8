// Format entries: how one external form of a date (a pattern such as
// "MM/DD/YYYY" or a keyword such as "USER") is read and printed.
#pragma once

#include <cstdint>

namespace qx::date {

// Flag bits of a format entry.
inline constexpr int32_t kFlagKeyword = 1;     // matched by name, printed with the day part
inline constexpr int32_t kFlagYY = 2;
inline constexpr int32_t kFlagYYYY = 4;
inline constexpr int32_t kFlagDD = 8;          // a keyword: takes a number (as kFlagDDD)
inline constexpr int32_t kFlagDDD = 16;        // a keyword: takes a number
inline constexpr int32_t kFlagMM = 32;
inline constexpr int32_t kFlagMMM = 64;
inline constexpr int32_t kFlagRelative = 128;  // the base is a day offset from today
// Ours, set by the pattern parser: a numeric-month template without blanks,
// whose fields can be read by position.
inline constexpr int32_t kFlagByPosition = 256;
// Ours, set by the pattern parser on every pattern it accepts: the pattern
// and template agree element by element, so the pattern can print directly.
inline constexpr int32_t kFlagParsed = 512;

// Reading plan of a by-position entry: a digit of value 0, 1 or 2, the
// pattern's own delimiter, or any character but a letter or digit.
inline constexpr uint8_t kPlanSame = 3;
inline constexpr uint8_t kPlanNotAlnum = 4;

// Pattern texts are at most 11 characters (blank-padded); templates at most
// 21, since every element of a pattern at most doubles in its template.
inline constexpr int kPatternWidth = 11;

struct FormatEntry {
  char pattern[13];  // the normalised pattern (the year/day keyword forms have 12), or the keyword
  char output[24];                  // printf-style template of this form
  int32_t base;
  int32_t min_day;
  int32_t max_day;
  int32_t min_year;
  int32_t max_year;
  int32_t month_pos;
  int32_t day_pos;
  int32_t year_pos;
  int32_t flags;
  int32_t kind;

  // Ours, for entries with kFlagByPosition: what each position of the
  // pattern up to its padding asks of the text (kPlan* below).
  uint8_t plan[kPatternWidth] = {};
  uint8_t plan_len = 0;

  bool is_keyword() const { return (flags & kFlagKeyword) != 0; }
  bool covers(int32_t date) const {
    int32_t year = date / 1000, day = date % 1000;
    return day >= min_day && day <= max_day && year >= min_year && year <= max_year;
  }
};

// The 22 built-in entries, in the order that decides every tie.
inline constexpr int kKeywordCount = 22;
extern const FormatEntry kKeywordTable[kKeywordCount];

// Index of ZEROS and of the year/day form "YYYY/DDD" in the table.
inline constexpr int kZerosEntry = 0;
inline constexpr int kYearDayEntry = 14;

// The built-in default format: "DD-MMM-YYYY".
extern const FormatEntry kDefaultFormat;

// Whether dates of these kinds may meet (equal: the two values are equal).
bool kinds_may_meet(int32_t to_kind, int32_t from_kind, bool equal);

}  // namespace qx::date
