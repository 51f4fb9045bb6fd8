// Calendar arithmetic on internal dates: (year - 1900) * 1000 + day of year.
#pragma once

#include <cstdint>

namespace qx::date {

// Day numbers of the proleptic Gregorian calendar (1 January of year 1 is 1).
inline constexpr int64_t kFirstDayNumber = 693596;  // 1 January 1900
inline constexpr int64_t kLastDayNumber = 766644;   // 31 December 2099

inline constexpr bool is_leap_year(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether the year part (0-199) and day of year make a calendar date.
inline constexpr bool is_calendar(int64_t year_part, int64_t day) {
  if (year_part < 0 || year_part > 199 || day < 1) return false;
  return day <= (is_leap_year(year_part + 1900) ? 366 : 365);
}

inline constexpr bool is_calendar_date(int32_t date) { return is_calendar(date / 1000, date % 1000); }

// ZEROS (0) and the keyword dates from USER/000 (9988000) up.
inline constexpr int32_t kFirstKeywordDate = 9988000;
inline constexpr bool is_keyword_date(int32_t date) { return date == 0 || date >= kFirstKeywordDate; }

// Day number of any internal date; parts are taken by truncating division,
// so every 32-bit value has one (the arithmetic stays within 64 bits).
inline constexpr int64_t day_number(int32_t date) {
  int64_t y = static_cast<int64_t>(date / 1000) + 1899;
  return y * 365 + y / 4 - y / 100 + y / 400 + date % 1000;
}

// The internal date of a day number within 1900-2099, or false outside.
bool date_of_day_number(int64_t day_number, int32_t& date);

// 0 Monday to 6 Sunday, for a year part 0-199 and day of year.
inline constexpr int weekday_index(int32_t year_part, int32_t day) {
  int before = ((year_part - 1) / 4 + year_part + 6) % 7;  // the day before 1 January
  return static_cast<int>((before + day) % 7);
}

// Month table: names blank-padded to 10 characters and common-year lengths;
// row 0 is "UNKNOWN".
struct MonthRow {
  const char* name;
  int days;
};
extern const MonthRow kMonths[13];

// Days of a common year before the first of a month (1-12).
extern const int kDaysBeforeMonth[13];

struct MonthDay {
  int month;  // 1-12
  int day;    // day of month; 0 for day of year 0
};

// Month and day of month of a day of year (0-366). Day 60 of a leap year is
// 29 February; a day past the year's end stays in December.
MonthDay month_and_day(int32_t day_of_year, bool leap);

// Month number 1-12 for the first three letters of a name (upper case), or 0.
int month_by_abbreviation(const char* three);

}  // namespace qx::date
