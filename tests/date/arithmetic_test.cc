// Date arithmetic and the fixed conversions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "date_fixture.h"

namespace {

using datetest::DateService;
using namespace std::chrono;

// One request that moves a date: ADD_* read to_date, SUB_* from_date; the
// amount is num_days or num_years as the request reads it.
struct Moved {
  // Selects the request; the same row shape serves every request, since the loop routes date and
  // amount to the fields that request reads.
  int32_t request;
  int32_t date;
  int32_t amount;
  // On success the new_date the request must write; on failure the error number, with new_date
  // left at kUntouched.
  int32_t expected;  // new_date, or the error number when `error`
  bool error;
};

// The int32 extremes as amounts check that adding or subtracting them cannot wrap around into a
// date that looks valid.
constexpr int32_t kMin = -2147483647 - 1;
constexpr int32_t kMax = 2147483647;
constexpr int32_t kFirstNonKeyword = 9988000;  // USER/000, the lowest keyword date above ZEROS

const char* name_of(int32_t request) {
  switch (request) {
    case RVSDATE_ADD_DAYS: return "ADD_DAYS";
    case RVSDATE_SUB_DAYS: return "SUB_DAYS";
    case RVSDATE_ADD_WORKDAYS: return "ADD_WORKDAYS";
    case RVSDATE_ADD_YEARS: return "ADD_YEARS";
    case RVSDATE_SUB_YEARS: return "SUB_YEARS";
    default: return "?";
  }
}

// Dates are (year - 1900) * 1000 + day of year, so 97338 is day 338 of 1997 and the range runs
// from 1 to 199365. Going by the rows, error 4 marks an ADD date that is no calendar date, 6 a SUB
// date that is none, and 5 a result outside the range: 1 + 73048 is 199365, the last day, because
// day_number(199365) - day_number(1) is 766644 - 693596.
TEST_F(DateService, RequestsThatMoveADate) {
  const Moved rows[] = {
      {RVSDATE_ADD_DAYS, 99365, 1, 100001, false},
      {RVSDATE_ADD_DAYS, 96335, 30, 96365, false},
      {RVSDATE_ADD_DAYS, 96335, 31, 96366, false},
      {RVSDATE_ADD_DAYS, 199365, 1, 5, true},
      {RVSDATE_ADD_DAYS, 97366, 1, 4, true},
      {RVSDATE_ADD_DAYS, 1, -1, 5, true},
      {RVSDATE_ADD_DAYS, 97338, 0, 97338, false},
      {RVSDATE_ADD_DAYS, 1, 73048, 199365, false},
      {RVSDATE_ADD_DAYS, 97338, kMax, 5, true},
      {RVSDATE_ADD_DAYS, 97338, kMin, 5, true},
      {RVSDATE_ADD_DAYS, 9988005, 1, 4, true},  // keyword dates are no calendar dates
      {RVSDATE_SUB_DAYS, 100001, 1, 99365, false},
      {RVSDATE_SUB_DAYS, 100060, 366, 99059, false},
      {RVSDATE_SUB_DAYS, 97366, 1, 6, true},
      {RVSDATE_SUB_DAYS, 1, 1, 5, true},
      {RVSDATE_SUB_DAYS, 97338, kMin, 5, true},
      {RVSDATE_SUB_DAYS, 0, 1, 6, true},
      // 97338 is Thursday 4 December 1997.
      {RVSDATE_ADD_WORKDAYS, 97339, 1, 97342, false},  // Friday + 1: Monday
      {RVSDATE_ADD_WORKDAYS, 97340, 0, 97342, false},  // Saturday + 0: Monday
      {RVSDATE_ADD_WORKDAYS, 97341, 0, 97343, false},  // Sunday + 0: Tuesday
      {RVSDATE_ADD_WORKDAYS, 97341, 1, 97344, false},  // Sunday + 1: Wednesday
      {RVSDATE_ADD_WORKDAYS, 97337, 3, 97342, false},  // Wednesday + 3: Monday
      {RVSDATE_ADD_WORKDAYS, 97338, 5, 97345, false},  // Thursday + 5: Thursday a week on
      {RVSDATE_ADD_WORKDAYS, 97338, 10, 97352, false},
      {RVSDATE_ADD_WORKDAYS, 97366, 1, 4, true},
      {RVSDATE_ADD_WORKDAYS, 199365, 1, 5, true},
      {RVSDATE_ADD_WORKDAYS, 9999999, 1, 4, true},
      {RVSDATE_ADD_YEARS, 96366, 1, 5, true},
      {RVSDATE_ADD_YEARS, 96366, 4, 100366, false},
      {RVSDATE_ADD_YEARS, 97338, 102, 199338, false},
      {RVSDATE_ADD_YEARS, 97338, 103, 5, true},
      {RVSDATE_ADD_YEARS, 97338, -97, 338, false},
      {RVSDATE_ADD_YEARS, 97338, -98, 5, true},
      {RVSDATE_ADD_YEARS, 97366, 1, 4, true},
      {RVSDATE_ADD_YEARS, 97338, kMax, 5, true},
      {RVSDATE_SUB_YEARS, 100366, 4, 96366, false},
      {RVSDATE_SUB_YEARS, 100366, 1, 5, true},
      {RVSDATE_SUB_YEARS, 97366, 1, 6, true},
      {RVSDATE_SUB_YEARS, 97338, kMin, 5, true},
  };
  // For the years rows: 96366 + 1 year would be 97366, a day 366 in a common year, so it is
  // refused with 5, while + 4 lands on the leap year 2000 as 100366.
  for (const Moved& row : rows) {
    SCOPED_TRACE(std::string(name_of(row.request)) + " " + std::to_string(row.date) + " by " +
                 std::to_string(row.amount));
    // Resetting the whole request keeps format, kind and other fields left by the previous row
    // from reaching this one.
    req_ = RVSDATE_REQUEST{};
    // ADD requests read to_date and SUB requests read from_date. Both num_days and num_years get
    // the amount, so a row need not know which of them its request reads.
    bool adds = row.request != RVSDATE_SUB_DAYS && row.request != RVSDATE_SUB_YEARS;
    (adds ? req_.to_date : req_.from_date).date = row.date;
    req_.num_days = row.amount;
    req_.num_years = row.amount;
    // Preset so that expect_outcome can tell that a failing request left new_date unwritten.
    req_.new_date.date = kUntouched;
    call(row.request);
    expect_outcome(row.error ? row.expected : 0, req_.new_date.date, row.expected);
  }
}

// Every 97th day from 1900 to 2099 is moved by steps that cross a month end (59), a year (365),
// four years (1461) and a century (36524), and one step goes back (-400). chrono gives the
// expected internal date; 4 December 1997 becomes 97 * 1000 + 337 + 1.
TEST_F(DateService, AddDaysAgreesWithChronoAcrossTheRange) {
  const sys_days first = sys_days{year{1900} / January / 1};
  for (int32_t step : {1, 59, 365, 1461, -400, 36524}) {
    for (sys_days d = first; d <= sys_days{year{2099} / December / 31}; d += days{97}) {
      year_month_day ymd{d};
      int32_t date = (static_cast<int>(ymd.year()) - 1900) * 1000 +
                     static_cast<int32_t>((d - sys_days{ymd.year() / January / 1}).count()) + 1;
      sys_days target = d + days{step};
      year_month_day t{target};
      req_.to_date.date = date;
      req_.num_days = step;
      uint32_t rc = call(RVSDATE_ADD_DAYS);
      // A target outside 1900-2099 must end in error 5; only the error number is checked, and the
      // row is skipped.
      if (t.year() < year{1900} || t.year() > year{2099}) {
        ASSERT_EQ(result_.error_number, 5u) << date;
        continue;
      }
      ASSERT_EQ(rc, QX_STS_SUCCESS) << date;
      int32_t expected = (static_cast<int>(t.year()) - 1900) * 1000 +
                         static_cast<int32_t>((target - sys_days{t.year() / January / 1}).count()) + 1;
      ASSERT_EQ(req_.new_date.date, expected) << date << " + " << step;
    }
  }
}

// The reference answer steps one day number at a time, converting back to a date, and counts only
// weekday_index values below 5, Monday 0 to Friday 4. Starting days 97335 to 97339 are Monday 1 to
// Friday 5 December 1997; with n = 0 the loop does not run and the expected date is the start
// itself.
TEST_F(DateService, AddWorkdaysFromAWeekdayLandsOnTheNthWorkingDay) {
  for (int32_t start = 97335; start <= 97339; ++start) {  // Monday to Friday
    for (int32_t n = 0; n <= 30; ++n) {
      // Walk day by day, counting weekdays.
      int32_t date = start, counted = 0;
      while (counted < n) {
        ASSERT_TRUE(qx::date::date_of_day_number(qx::date::day_number(date) + 1, date));
        int w = qx::date::weekday_index(date / 1000, date % 1000);
        if (w < 5) ++counted;
      }
      req_.to_date.date = start;
      req_.num_days = n;
      ASSERT_EQ(call(RVSDATE_ADD_WORKDAYS), QX_STS_SUCCESS);
      ASSERT_EQ(req_.new_date.date, date) << start << " + " << n;
    }
  }
}

// DAYS_BETWEEN writes to minus from into num_days. num_days is preset to -7, so the -7 rows show
// that a keyword date, whether to (error 4) or from (error 6), leaves num_days unwritten, while
// error 12 still writes the negative difference.
TEST_F(DateService, DaysBetween) {
  struct Row {
    int32_t to, from;
    uint32_t error;
    int32_t days;  // num_days afterwards (-7: not written)
  } rows[] = {
      {100001, 99365, 0, 1},
      {99365, 100001, 12, -1},  // keeps the negative difference
      {97366, 97338, 0, 28},    // neither date is checked as a calendar date
      // The extremes that are no keyword dates compute without overflow.
      {kFirstNonKeyword - 1, kMin, 0, 788001383},
      // Keyword dates (ZEROS among them) name no day to count to.
      {9988005, 97338, 4, -7},
      {kMax, kMin, 4, -7},
      {97338, 9999999, 6, -7},
      {0, 97338, 4, -7},
      {97338, 0, 6, -7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.to) + " - " + std::to_string(row.from));
    req_.to_date.date = row.to;
    req_.from_date.date = row.from;
    req_.num_days = -7;
    EXPECT_EQ(call(RVSDATE_DAYS_BETWEEN), row.error ? QX_STS_FAILURE : QX_STS_SUCCESS);
    EXPECT_EQ(result_.error_number, row.error);
    EXPECT_EQ(req_.num_days, row.days);
  }
  // The to date is earlier than the from date, so the request ends in error 12, and the text
  // checked here is the one the caller sees.
  req_.to_date.date = 99365;
  req_.from_date.date = 100001;
  call(RVSDATE_DAYS_BETWEEN);
  EXPECT_STREQ(result_.text, "NUM_DAYS calculation negative");
}

// EST5 is five hours behind UTC with no summer time, so 03:04:05.678 UTC on 1 January 2000 is
// 22:04:05 on 31 December 1999, date 99365. time counts hundredths of a second since midnight, and
// 678 milliseconds become 67 hundredths.
TEST_F(DateService, NowGivesTheLocalDateAndTime) {
  datetest::ScopedZone zone("EST5");
  datetest::FixedClock clock(datetest::utc_seconds(2000, 1, 1, 3, 4, 5), 678);
  ASSERT_EQ(call(RVSDATE_NOW), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 99365);
  EXPECT_EQ(req_.time, 22 * 360000 + 4 * 6000 + 5 * 100 + 67);
}

// Times are in hundredths of a second: "13:45" is 13 * 360000 + 45 * 6000 = 4950000. "24:00:00.00"
// is accepted as the end of the day but "24:00:01" is not, and a single fraction digit counts as
// hundredths, so "12:30:05.5" is 4500500 + 5, not + 50.
TEST_F(DateService, TextToTimeReadsUpToFourFields) {
  struct Row {
    const char* text;
    int32_t time;  // -1: error 15
  } rows[] = {
      {"13:45", 4950000},      {"24:00:00.00", 8640000}, {"00:00", 0},           {"23:59:59.99", 8639999},
      {"12.30", 4500000},      {"12:30:0", 4500000},     {"12:30:05", 4500500},  {"12:30:05.5", 4500505},
      {"12:30:05.50more", 4500550},                      // past the 11th character: not read
      {"1:30", -1},            {"12-30", -1},            {"25:00", -1},          {"24:00:01", -1},
      {"12:60", -1},           {"12:30:60", -1},         {"1234", -1},           {"", -1},
      {"12:30:", -1},          {"12345", -1},            {"ab:cd", -1},          {"12:3a", -1},
      {"12:30:05.5x", -1},     {"-1:30", -1},            {"12:30 ", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    set_from_text(row.text);
    // The preset -7 shows that a refused text leaves time unwritten.
    req_.time = -7;
    call(RVSDATE_TEXT_TO_TIME);
    if (row.time < 0) {
      EXPECT_EQ(result_.error_number, 15u);
      EXPECT_STREQ(result_.text, "Invalid External Time");
      EXPECT_EQ(req_.time, -7);
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.time, row.time);
    }
  }
  // The field is filled to its last byte with no NUL; the request must still end in error 15.
  std::memset(req_.from_date.text, '1', sizeof req_.from_date.text);  // no terminator
  EXPECT_EQ(call(RVSDATE_TEXT_TO_TIME), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 15u);
}

// Going by the rows, a leading '0' selects the 2000s ("005001" is 105001), while a leading space
// or only five digits select the 1900s. "197338" is refused, and so is day 000. Printing mirrors
// this: dates from 100000 up get a '0', earlier ones a space.
TEST_F(DateService, CyydddBothWays) {
  struct Row {
    const char* text;
    int32_t date;  // -1: error 4
  } rows[] = {{" 97338", 97338}, {"97338", 97338},  {"005001", 105001}, {"099365", 199365},
              {"000001", 100001}, {" 00001", 1},    {"197338", -1},     {"97366", -1},
              {"", -1},           {"abc", -1},      {"-97338", -1},     {"99999999999999999999", -1},
              {"0", -1},          {" 97000", -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    set_from_text(row.text);
    req_.to_date.date = kUntouched;
    call(RVSDATE_CYYDDD_TO_DATE);
    expect_outcome(row.date < 0 ? 4 : 0, req_.to_date.date, row.date);
  }
  // Nine digits in every byte and no terminator: the number is far too large and must be refused,
  // not read past the field.
  std::memset(req_.from_date.text, '9', sizeof req_.from_date.text);  // no terminator, huge number
  EXPECT_EQ(call(RVSDATE_CYYDDD_TO_DATE), QX_STS_FAILURE);

  struct Out {
    int32_t date;
    const char* text;
  } outs[] = {{97338, " 97338"}, {105001, "005001"}, {1, " 00001"}, {199365, "099365"}};
  for (const auto& row : outs) {
    SCOPED_TRACE(row.date);
    req_.from_date.date = row.date;
    ASSERT_EQ(call(RVSDATE_DATE_TO_CYYDDD), QX_STS_SUCCESS);
    EXPECT_EQ(to_text(), row.text);
    // And back again.
    set_from_text(row.text);
    ASSERT_EQ(call(RVSDATE_CYYDDD_TO_DATE), QX_STS_SUCCESS);
    EXPECT_EQ(req_.to_date.date, row.date);
  }
  req_.from_date.date = 97366;
  // A from_date that is no calendar date is refused with error 6.
  EXPECT_EQ(call(RVSDATE_DATE_TO_CYYDDD), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 6u);
}

// A packed date keeps the year part times 65536 plus the day part, so 97338 packs as 97 * 65536 +
// 338. The keyword date 9988005 packs its 88 and 005 the same way, and 500000 has no packed form
// (error 6).
TEST_F(DateService, PackedDatesBothWays) {
  struct Out {
    int32_t date;
    int32_t packed;  // -1: error 6
  } outs[] = {{97338, 97 * 65536 + 338}, {9988005, 88 * 65536 + 5}, {500000, -1}};
  for (const auto& row : outs) {
    SCOPED_TRACE(row.date);
    req_.from_date.date = row.date;
    req_.to_date.date = kUntouched;
    call(RVSDATE_DATE_TO_PACKED);
    expect_outcome(row.packed < 0 ? 6 : 0, req_.to_date.date, row.packed);
  }

  // With format "KEY" the packed 88/005 reads back as the keyword date 9988005 (kind 8); with no
  // format it reads as the calendar date 88005 (kind 1). Negative values, a year part of 500 and
  // day parts of 1000 or more are refused with 4.
  struct In {
    int32_t packed;
    const char* format;  // null: no format
    int32_t date;        // -1: error 4
    int32_t kind;
  } ins[] = {
      {88 * 65536 + 5, "KEY", 9988005, 8},
      {88 * 65536 + 5, nullptr, 88005, 1},
      {97 * 65536 + 338, "DEFAULT", 97338, 1},
      {500 * 65536 + 1, nullptr, -1, 0},
      {-1, nullptr, -1, 0},
      {2147483647, nullptr, -1, 0},
      {-2147483647 - 1, nullptr, -1, 0},
      // A day part of 1000 or more would carry into the year: 97 * 65536 +
      // 1338 is no 98338.
      {97 * 65536 + 1338, nullptr, -1, 0},
      {0 * 65536 + 1000, nullptr, -1, 0},
      {88 * 65536 + 1999, "KEY", -1, 0},
      {88 * 65536 + 65535, "KEY", -1, 0},
  };
  for (const auto& row : ins) {
    SCOPED_TRACE(row.packed);
    std::string format = row.format ? row.format : "";
    // The pointer refers into the local string, which lives until the end of this iteration, past
    // the call below.
    req_.format = row.format ? format.data() : nullptr;
    req_.from_date.date = row.packed;
    req_.to_date.date = kUntouched;
    // Preset, but only checked on success, where the request must write the row's kind.
    req_.kind = kUntouched;
    call(RVSDATE_PACKED_TO_DATE);
    expect_outcome(row.date < 0 ? 4 : 0, req_.to_date.date, row.date);
    if (row.date >= 0) {
      EXPECT_EQ(req_.kind, row.kind);
    }
  }
}

// DATE_INFO writes an RVSDATE_INFO into to_date.text, copied out with memcpy. Names are
// space-padded to their width; day_of_week runs from '1' for Sunday to '7' for Saturday, and
// day_type is 'W' or 'E'. digits is MMDDYYYY and then the day of year, so day 338 of 1997 gives 12
// 04 1997 338.
TEST_F(DateService, DateInfoDescribesTheDay) {
  struct Row {
    int32_t date;
    const char* form;        // 10 characters
    const char* short_form;  // 6
    const char* day_name;
    const char* day_abbrev;
    char day_of_week, day_type, leap_year;
    const char* month_name;
    const char* month_abbrev;
    const char* digits;
  } rows[] = {
      // Day 338 lies outside the current format's days (1-31): found as YYYY/DDD.
      {97338, "YYYY/DDD  ", "YYYY/D", "THURSDAY  ", "THU", '5', 'W', '0', "DECEMBER  ", "DEC", "12041997338"},
      // Friday 14 January 2000: within the current format's days.
      {100014, "MM/DD/YYYY", "MM/DD/", "FRIDAY    ", "FRI", '6', 'W', '1', "JANUARY   ", "JAN", "01142000014"},
      {100002, "MM/DD/YYYY", "MM/DD/", "SUNDAY    ", "SUN", '1', 'E', '1', "JANUARY   ", "JAN", "01022000002"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.date);
    req_.from_date.date = row.date;
    ASSERT_EQ(call(RVSDATE_DATE_INFO), QX_STS_SUCCESS);
    RVSDATE_INFO info;
    std::memcpy(&info, req_.to_date.text, sizeof info);
    EXPECT_EQ(std::string(info.form, 10), row.form);
    EXPECT_EQ(std::string(info.short_form, 6), row.short_form);
    EXPECT_EQ(std::string(info.day_name, 10), row.day_name);
    EXPECT_EQ(std::string(info.day_abbrev, 3), row.day_abbrev);
    EXPECT_EQ(info.day_of_week, row.day_of_week);
    EXPECT_EQ(info.day_type, row.day_type);
    EXPECT_EQ(info.leap_year, row.leap_year);
    EXPECT_EQ(info.date, row.date);
    EXPECT_EQ(std::string(info.month_name, 10), row.month_name);
    EXPECT_EQ(std::string(info.month_abbrev, 3), row.month_abbrev);
    EXPECT_STREQ(info.digits, row.digits);
  }
  // Day 366 of 1997, day 0, a keyword date and a negative date all end in error 6.
  for (int32_t bad : {97366, 0, 9988005, -1}) {
    SCOPED_TRACE(bad);
    req_.from_date.date = bad;
    EXPECT_EQ(call(RVSDATE_DATE_INFO), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, 6u);
  }
}

// A step of 13 days, coprime to 7, makes the sampled days cycle through every weekday. chrono's
// c_encoding has Sunday as 0, so sunday_first maps it to the '1'-to-'7' digit that day_of_week
// uses.
TEST_F(DateService, DateInfoWeekdaysAgreeWithChrono) {
  const char* sunday_first = "1234567";
  for (sys_days d = sys_days{year{1900} / January / 1}; d <= sys_days{year{2099} / December / 31}; d += days{13}) {
    year_month_day ymd{d};
    int32_t date = (static_cast<int>(ymd.year()) - 1900) * 1000 +
                   static_cast<int32_t>((d - sys_days{ymd.year() / January / 1}).count()) + 1;
    req_.from_date.date = date;
    ASSERT_EQ(call(RVSDATE_DATE_INFO), QX_STS_SUCCESS);
    RVSDATE_INFO info;
    std::memcpy(&info, req_.to_date.text, sizeof info);
    unsigned wd = weekday{d}.c_encoding();  // Sunday 0
    ASSERT_EQ(info.day_of_week, sunday_first[wd]) << date;
    ASSERT_EQ(info.day_type, (wd == 0 || wd == 6) ? 'E' : 'W') << date;
    char digits[16];
    // The expected digits are rebuilt as month, day, four-digit year and three-digit day of year.
    std::snprintf(digits, sizeof digits, "%02u%02u%04d%03d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), date % 1000);
    ASSERT_STREQ(info.digits, digits);
  }
}

}  // namespace
