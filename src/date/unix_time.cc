// Unix-time conversions that need no date handle.
#include <ctime>

#include "date/clock.h"
#include "date/user_conversions.h"

namespace qx::date {
namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1 January 1970 to 1 January of `year`, proleptic Gregorian.
int64_t days_before_year(int64_t year) {
  int64_t y = year - 1;
  return y * 365 + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) - 719162;
}

// Seconds since 1970 of a broken-down time read as UTC.
int64_t seconds_of(const std::tm& tm) {
  int64_t days = days_before_year(tm.tm_year + 1900LL) + tm.tm_yday;
  return days * 86400 + tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

int64_t moment(uint32_t unix_time) { return unix_time ? static_cast<int64_t>(unix_time) : now().seconds; }

}  // namespace

uint32_t tm_to_unix(int32_t date, int32_t time) {
  int64_t year = date / 1000;
  if (year < 1000) year += 1900;
  // Counted on the whole Gregorian calendar: the same as (year - 1970) * 365
  // + (year - 1969) / 4 from 1970 to 2099, and right before 1970 as well.
  int64_t days = days_before_year(year) + date % 1000 - 1;
  int64_t seconds = days * 86400 + time / 100;
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));  // modulo 2^32
}

int unix_to_tm(const uint32_t* unix_time, int32_t* date, int32_t* time) {
  if (!unix_time) return 0;
  std::tm tm{};
  utc_breakdown(*unix_time, tm);
  if (date) *date = tm.tm_year * 1000 + tm.tm_yday + 1;
  if (time) *time = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 100;
  return 1;
}

int32_t zone_difference(uint32_t unix_time) {
  int64_t t = moment(unix_time);
  std::tm utc{}, local{};
  if (!utc_breakdown(t, utc) || !local_breakdown(t, local)) return 0;
  return static_cast<int32_t>(seconds_of(utc) - seconds_of(local));
}

uint32_t midnight_utc(uint32_t unix_time) {
  int64_t t = moment(unix_time);
  std::tm utc{};
  utc_breakdown(t, utc);
  return static_cast<uint32_t>(t - (utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec));
}

}  // namespace qx::date
