// The date service's view of "now". Everything that needs the current time
// asks here, so tests can fix the moment instead of reading the real clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace qx::date {

// Wall-clock time: seconds since 1970 and the milliseconds of that second.
struct WallTime {
  int64_t seconds;
  int32_t milliseconds;
};

using WallClock = WallTime (*)();

// The current wall-clock time (the system clock unless a test replaced it).
WallTime now();

// Replaces the clock; null restores the system clock. For tests.
void set_clock_for_testing(WallClock clock);

// Local and UTC breakdowns through the C library, so that TZ applies. The
// zone is re-read from the environment on each local breakdown.
bool local_breakdown(int64_t seconds, std::tm& out);
bool utc_breakdown(int64_t seconds, std::tm& out);

// The instant of a local date and time of day, as the C library's mktime
// gives it (whether daylight saving time is in force is its decision, also
// in the hour a change skips or repeats). False when it has none.
bool local_instant(int year_part, int day_of_year, int seconds_of_day, int64_t& out);

// Today's local calendar date as an internal date.
int32_t today_local();

}  // namespace qx::date
