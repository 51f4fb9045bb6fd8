// Date arithmetic and the fixed conversions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "date_fixture.h"

namespace {

using datetest::DateService;
using namespace std::chrono;

struct Moved {
  int32_t date;
  int32_t amount;
  int32_t expected;  // new_date, or the error number when `error`
  bool error;
};


TEST_F(DateService, AddAndSubDays) {
  const Moved add[] = {{99365, 1, 100001, false},  {96335, 30, 96365, false}, {96335, 31, 96366, false},
                       {199365, 1, 5, true},       {97366, 1, 4, true},       {1, -1, 5, true},
                       {97338, 0, 97338, false},   {1, 73048, 199365, false}, {97338, 2147483647, 5, true},
                       {97338, -2147483647 - 1, 5, true}};
  for (const Moved& row : add) {
    SCOPED_TRACE(std::to_string(row.date) + " + " + std::to_string(row.amount));
    req_.to_date.date = row.date;
    req_.num_days = row.amount;
    req_.new_date.date = -7;
    call(RVSDATE_ADD_DAYS);
    if (row.error) {
      EXPECT_EQ(result_.error_number, static_cast<uint32_t>(row.expected));
      EXPECT_EQ(req_.new_date.date, -7);  // written only on success
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.new_date.date, row.expected);
    }
  }
  const Moved sub[] = {{100001, 1, 99365, false}, {100060, 366, 99059, false}, {97366, 1, 6, true},
                       {1, 1, 5, true},           {97338, -2147483647 - 1, 5, true}};
  for (const Moved& row : sub) {
    SCOPED_TRACE(std::to_string(row.date) + " - " + std::to_string(row.amount));
    req_.from_date.date = row.date;
    req_.num_days = row.amount;
    call(RVSDATE_SUB_DAYS);
    if (row.error) {
      EXPECT_EQ(result_.error_number, static_cast<uint32_t>(row.expected));
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.new_date.date, row.expected);
    }
  }
}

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

TEST_F(DateService, AddWorkdaysSkipsWeekends) {
  // 97338 is Thursday 4 December 1997.
  const Moved rows[] = {
      {97339, 1, 97342, false},  // Friday + 1: Monday
      {97340, 0, 97342, false},  // Saturday + 0: Monday
      {97341, 0, 97343, false},  // Sunday + 0: Tuesday
      {97341, 1, 97344, false},  // Sunday + 1: Wednesday
      {97337, 3, 97342, false},  // Wednesday + 3: Monday
      {97338, 5, 97345, false},  // Thursday + 5: Thursday a week on
      {97338, 10, 97352, false}, {97366, 1, 4, true}, {199365, 1, 5, true},
  };
  for (const Moved& row : rows) {
    SCOPED_TRACE(std::to_string(row.date) + " + " + std::to_string(row.amount));
    req_.to_date.date = row.date;
    req_.num_days = row.amount;
    call(RVSDATE_ADD_WORKDAYS);
    if (row.error) {
      EXPECT_EQ(result_.error_number, static_cast<uint32_t>(row.expected));
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.new_date.date, row.expected);
    }
  }
}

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

TEST_F(DateService, AddAndSubYearsKeepTheDayOfYear) {
  const Moved add[] = {{96366, 1, 5, true},         {96366, 4, 100366, false}, {97338, 102, 199338, false},
                       {97338, 103, 5, true},       {97338, -97, 338, false},  {97338, -98, 5, true},
                       {97366, 1, 4, true},         {97338, 2147483647, 5, true}};
  for (const Moved& row : add) {
    SCOPED_TRACE(std::to_string(row.date) + " + " + std::to_string(row.amount));
    req_.to_date.date = row.date;
    req_.num_years = row.amount;
    call(RVSDATE_ADD_YEARS);
    if (row.error) {
      EXPECT_EQ(result_.error_number, static_cast<uint32_t>(row.expected));
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.new_date.date, row.expected);
    }
  }
  const Moved sub[] = {{100366, 4, 96366, false}, {100366, 1, 5, true}, {97366, 1, 6, true},
                       {97338, -2147483647 - 1, 5, true}};
  for (const Moved& row : sub) {
    SCOPED_TRACE(std::to_string(row.date) + " - " + std::to_string(row.amount));
    req_.from_date.date = row.date;
    req_.num_years = row.amount;
    call(RVSDATE_SUB_YEARS);
    if (row.error) {
      EXPECT_EQ(result_.error_number, static_cast<uint32_t>(row.expected));
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.new_date.date, row.expected);
    }
  }
}

TEST_F(DateService, DaysBetweenKeepsANegativeDifference) {
  req_.to_date.date = 100001;
  req_.from_date.date = 99365;
  ASSERT_EQ(call(RVSDATE_DAYS_BETWEEN), QX_STS_SUCCESS);
  EXPECT_EQ(req_.num_days, 1);
  std::swap(req_.to_date.date, req_.from_date.date);
  EXPECT_EQ(call(RVSDATE_DAYS_BETWEEN), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 12u);
  EXPECT_STREQ(result_.text, "NUM_DAYS calculation negative");
  EXPECT_EQ(req_.num_days, -1);
  // Neither date is checked; the extremes still compute without overflow.
  req_.to_date.date = 2147483647;
  req_.from_date.date = -2147483647 - 1;
  EXPECT_EQ(call(RVSDATE_DAYS_BETWEEN), QX_STS_SUCCESS);
  EXPECT_GT(req_.num_days, 0);
}

TEST_F(DateService, NowGivesTheLocalDateAndTime) {
  datetest::ScopedZone zone("EST5");
  datetest::FixedClock clock(datetest::utc_seconds(2000, 1, 1, 3, 4, 5), 678);
  ASSERT_EQ(call(RVSDATE_NOW), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 99365);
  EXPECT_EQ(req_.time, 22 * 360000 + 4 * 6000 + 5 * 100 + 67);
}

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
  std::memset(req_.from_date.text, '1', sizeof req_.from_date.text);  // no terminator
  EXPECT_EQ(call(RVSDATE_TEXT_TO_TIME), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 15u);
}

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
    req_.to_date.date = -7;
    call(RVSDATE_CYYDDD_TO_DATE);
    if (row.date < 0) {
      EXPECT_EQ(result_.error_number, 4u);
      EXPECT_EQ(req_.to_date.date, -7);
    } else {
      EXPECT_EQ(result_.error_number, 0u);
      EXPECT_EQ(req_.to_date.date, row.date);
    }
  }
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
  EXPECT_EQ(call(RVSDATE_DATE_TO_CYYDDD), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 6u);
}

TEST_F(DateService, PackedDatesBothWays) {
  req_.from_date.date = 97338;
  ASSERT_EQ(call(RVSDATE_DATE_TO_PACKED), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 97 * 65536 + 338);
  req_.from_date.date = 9988005;
  ASSERT_EQ(call(RVSDATE_DATE_TO_PACKED), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 88 * 65536 + 5);

  std::string key = "KEY";
  req_.from_date.date = 88 * 65536 + 5;
  req_.format = key.data();
  ASSERT_EQ(call(RVSDATE_PACKED_TO_DATE), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 9988005);
  EXPECT_EQ(req_.kind, 8);
  req_.format = nullptr;
  ASSERT_EQ(call(RVSDATE_PACKED_TO_DATE), QX_STS_SUCCESS);
  EXPECT_EQ(req_.to_date.date, 88005);
  EXPECT_EQ(req_.kind, 1);

  for (int32_t packed : {500 * 65536 + 1, -1, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(packed);
    req_.from_date.date = packed;
    EXPECT_EQ(call(RVSDATE_PACKED_TO_DATE), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, 4u);
  }
  req_.from_date.date = 500000;
  EXPECT_EQ(call(RVSDATE_DATE_TO_PACKED), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 6u);
}

TEST_F(DateService, DateInfoDescribesTheDay) {
  req_.from_date.date = 97338;
  ASSERT_EQ(call(RVSDATE_DATE_INFO), QX_STS_SUCCESS);
  RVSDATE_INFO info;
  std::memcpy(&info, req_.to_date.text, sizeof info);
  EXPECT_EQ(std::string(info.form, 10), "YYYY/DDD  ");
  EXPECT_EQ(std::string(info.short_form, 6), "YYYY/D");
  EXPECT_EQ(std::string(info.day_name, 10), "THURSDAY  ");
  EXPECT_EQ(std::string(info.day_abbrev, 3), "THU");
  EXPECT_EQ(info.day_of_week, '5');
  EXPECT_EQ(info.day_type, 'W');
  EXPECT_EQ(info.leap_year, '0');
  EXPECT_EQ(info.date, 97338);
  EXPECT_EQ(std::string(info.month_name, 10), "DECEMBER  ");
  EXPECT_EQ(std::string(info.month_abbrev, 3), "DEC");
  EXPECT_STREQ(info.digits, "12041997338");

  req_.from_date.date = 100014;  // Friday 14 January 2000: within the current format's days
  ASSERT_EQ(call(RVSDATE_DATE_INFO), QX_STS_SUCCESS);
  std::memcpy(&info, req_.to_date.text, sizeof info);
  EXPECT_EQ(std::string(info.form, 10), "MM/DD/YYYY");
  EXPECT_EQ(std::string(info.short_form, 6), "MM/DD/");
  EXPECT_EQ(info.leap_year, '1');
  EXPECT_STREQ(info.digits, "01142000014");

  for (int32_t bad : {97366, 0, 9988005, -1}) {
    req_.from_date.date = bad;
    EXPECT_EQ(call(RVSDATE_DATE_INFO), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, 6u);
  }
}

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
    std::snprintf(digits, sizeof digits, "%02u%02u%04d%03d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), date % 1000);
    ASSERT_STREQ(info.digits, digits);
  }
}

}  // namespace
