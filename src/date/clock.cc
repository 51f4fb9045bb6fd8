/*
 * Supplies the current time and its local or UTC breakdown. now() uses a test clock when one is
 * set through an atomic pointer, and reads CLOCK_REALTIME otherwise. today_local combines now()
 * with the local breakdown to give an internal date.
 */
#include "date/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace qx::date {
namespace {

WallTime system_clock_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are cut down to whole milliseconds, 0-999.
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec / 1000000)};
}

std::atomic<WallClock> g_clock{nullptr};

}  // namespace

WallTime now() {
  WallClock clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : system_clock_now();
}

void set_clock_for_testing(WallClock clock) { g_clock.store(clock, std::memory_order_release); }

bool local_breakdown(int64_t seconds, std::tm& out) {
  tzset();  // localtime_r need not look at TZ again by itself
  time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, &out) != nullptr;
}

bool utc_breakdown(int64_t seconds, std::tm& out) {
  time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, &out) != nullptr;
}

bool local_instant(int year_part, int day_of_year, int seconds_of_day, int64_t& out) {
  std::tm tm{};
  tm.tm_year = year_part;
  // Day of year 32 in January becomes 1 February once mktime normalizes it.
  tm.tm_mday = day_of_year;  // of January: mktime carries it into the right month
  tm.tm_hour = seconds_of_day / 3600;
  tm.tm_min = seconds_of_day % 3600 / 60;
  tm.tm_sec = seconds_of_day % 60;
  // -1 leaves the daylight saving decision to mktime.
  tm.tm_isdst = -1;
  errno = 0;
  time_t t = mktime(&tm);
  // -1 is also a real instant, one second before 1970, so only -1 with errno set counts as
  // failure; that is why errno is cleared first.
  if (t == static_cast<time_t>(-1) && errno != 0) return false;
  out = static_cast<int64_t>(t);
  return true;
}

int32_t today_local() {
  std::tm tm{};
  if (!local_breakdown(now().seconds, tm)) return 0;
  // tm_year counts from 1900 and tm_yday from 0, giving the internal year part and day of year
  // less one.
  return tm.tm_year * 1000 + tm.tm_yday + 1;
}

}  // namespace qx::date
