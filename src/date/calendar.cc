/*
 * Holds the month tables and converts day numbers back to internal dates. A table of the day
 * number of each 1 January from 1900 is built at compile time from day_number. With it,
 * date_of_day_number finds the year by a short forward search from an estimate instead of by
 * calendar arithmetic.
 */
#include "date/calendar.h"

#include <cstring>

namespace qx::date {

const MonthRow kMonths[13] = {
    {"UNKNOWN   ", 0},  {"JANUARY   ", 31}, {"FEBRUARY  ", 28}, {"MARCH     ", 31}, {"APRIL     ", 30},
    {"MAY       ", 31}, {"JUNE      ", 30}, {"JULY      ", 31}, {"AUGUST    ", 31}, {"SEPTEMBER ", 30},
    {"OCTOBER   ", 31}, {"NOVEMBER  ", 30}, {"DECEMBER  ", 31},
};

const int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

namespace {

// Day number of 1 January of each year 1900..2100.
struct YearStarts {
  int32_t first[202];
  constexpr YearStarts() : first() {
    for (int i = 0; i < 202; ++i) first[i] = static_cast<int32_t>(day_number(i * 1000 + 1));
  }
};
constexpr YearStarts kYearStarts;

}  // namespace

bool date_of_day_number(int64_t dn, int32_t& date) {
  if (dn < kFirstDayNumber || dn > kLastDayNumber) return false;
  int32_t offset = static_cast<int32_t>(dn - kFirstDayNumber);
  int y = offset / 366;  // never past the right year; at most two steps below it
  while (kYearStarts.first[y + 1] <= dn) ++y;
  // Day number 693961 is offset 365 and starts at y 0; first[1], 1 January 1901, equals it, so y
  // becomes 1 and the date is 1001.
  date = y * 1000 + static_cast<int32_t>(dn - kYearStarts.first[y]) + 1;
  return true;
}

MonthDay month_and_day(int32_t day, bool leap) {
  if (leap) {
    // In a leap year day 60 is 29 February, and later days move back one so the common-year
    // lengths apply.
    if (day == 60) return {2, 29};
    if (day > 60) --day;
  }
  int month = 1;
  while (month < 12 && day > kMonths[month].days) day -= kMonths[month++].days;
  return {month, day};
}

int month_by_abbreviation(const char* three) {
  for (int m = 1; m <= 12; ++m) {
    // Only the first three letters of each blank-padded name are compared, and row 0 is never
    // tried.
    if (std::memcmp(kMonths[m].name, three, 3) == 0) return m;
  }
  return 0;
}

}  // namespace qx::date
