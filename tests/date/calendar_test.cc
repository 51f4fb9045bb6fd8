// Calendar arithmetic, checked against std::chrono over every day of
// 1900-2099, and the error table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "date/calendar.h"
#include "date/errors.h"
#include "qx/date.h"

namespace {

using namespace std::chrono;
using qx::date::day_number;

// Internal date of a chrono day.
int32_t internal_of(sys_days d) {
  year_month_day ymd{d};
  sys_days jan1 = sys_days{ymd.year() / January / 1};
  // Day of year counts from 1, so 1 January 1900 is internal 1, not 0.
  return (static_cast<int>(ymd.year()) - 1900) * 1000 + static_cast<int32_t>((d - jan1).count()) + 1;
}

TEST(Calendar, DayNumbersOfTheRangeEnds) {
  // From 1 to 199365 is 200 years with 49 leap days (1904-2096; 1900 is no leap year): 73049 days,
  // so the last day number is 693596 + 73048.
  EXPECT_EQ(day_number(1), 693596);  // 1 January 1900
  // day_number accepts day 0 and gives the day before the first of the year, so it does not check
  // the date.
  EXPECT_EQ(day_number(0), 693595);  // day 0 of 1900 is the day before
  EXPECT_EQ(day_number(199365), 766644);
  // weekday_index numbers Monday 0 to Sunday 6 and, like day_number, accepts day 0.
  EXPECT_EQ(qx::date::weekday_index(0, 0), 6);  // the day before 1 January 1900 was a Sunday
  EXPECT_EQ(qx::date::weekday_index(0, 1), 0);  // 1 January 1900, a Monday
}

TEST(Calendar, EveryDayOf1900To2099AgreesWithChrono) {
  const sys_days first = sys_days{year{1900} / January / 1};
  const sys_days last = sys_days{year{2099} / December / 31};
  int64_t expected_number = 693596;
  // expected_number grows by one with each day, so any skip or repeat in day_number over the range
  // fails at once, and each date must convert back to itself.
  for (sys_days d = first; d <= last; d += days{1}, ++expected_number) {
    int32_t date = internal_of(d);
    SCOPED_TRACE(date);
    ASSERT_TRUE(qx::date::is_calendar_date(date));
    ASSERT_EQ(day_number(date), expected_number);
    int32_t back = -1;
    ASSERT_TRUE(qx::date::date_of_day_number(expected_number, back));
    ASSERT_EQ(back, date);
    // chrono: Monday is 1 ... Sunday 0; ours: Monday 0 ... Sunday 6.
    unsigned iso = weekday{d}.iso_encoding();  // Monday 1 ... Sunday 7
    ASSERT_EQ(qx::date::weekday_index(date / 1000, date % 1000), static_cast<int>(iso) - 1);
    year_month_day ymd{d};
    // month_and_day needs the leap flag because the same day of year falls in a different month
    // after February in a leap year.
    qx::date::MonthDay md = qx::date::month_and_day(date % 1000, ymd.year().is_leap());
    ASSERT_EQ(md.month, static_cast<int>(static_cast<unsigned>(ymd.month())));
    ASSERT_EQ(md.day, static_cast<int>(static_cast<unsigned>(ymd.day())));
  }
}

// 100060 is 29 February 2000 and 100366 the last day of that leap year. 366 is day 366 of 1900,
// which is no leap year, 200001 is in 2100, and day 0 is refused in every year.
TEST(Calendar, CheckRefusesDaysOutsideTheYearAndYearsOutsideTheRange) {
  struct Row {
    int32_t date;
    bool valid;
  } rows[] = {{100060, true},  {100366, true},  {96366, true},   {97366, false}, {200001, false},
              {0, false},      {97000, false},  {-1, false},     {199365, true}, {1, true},
              {366, false},    {-97338, false}, {9988005, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    EXPECT_EQ(qx::date::is_calendar_date(row.date), row.valid);
  }
}

TEST(Calendar, DayNumbersOutsideTheRangeHaveNoDate) {
  int32_t date = 12345;
  // 693595 and 766645 are the days just before and just after the range; both are refused and
  // leave the output unchanged.
  EXPECT_FALSE(qx::date::date_of_day_number(693595, date));
  EXPECT_FALSE(qx::date::date_of_day_number(766645, date));
  EXPECT_EQ(date, 12345);
}

// What a caller sees in a failed result: the number and its text.
RVSDATE_RESULT failed_with(uint32_t number) {
  RVSDATE_RESULT r{};
  // fail must return the failure status and set both return_code and error_number in the result.
  EXPECT_EQ(qx::date::fail(&r, number), QX_STS_FAILURE);
  EXPECT_EQ(r.return_code, QX_STS_FAILURE);
  EXPECT_EQ(r.error_number, number);
  return r;
}

TEST(ErrorTable, ChosenCodesCarryTheirTexts) {
  EXPECT_EQ(openmsg(), 1);
  // A second openmsg still returns 1 and the loaded texts stay.
  EXPECT_EQ(openmsg(), 1);  // loading again keeps the table
  EXPECT_TRUE(qx::date::message_table_loaded());
  struct Row {
    uint32_t number;
    const char* text;
  } rows[] = {
      {RVSDATE_ERR_NONE, "No error"},
      {RVSDATE_ERR_REQUEST, "Invalid date request"},
      {RVSDATE_ERR_FORMAT, "Format was not of a supported form"},
      {RVSDATE_ERR_NEGATIVE, "NUM_DAYS calculation negative"},
      {RVSDATE_ERR_NOT_OPEN, "Handle Not Open"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_STREQ(failed_with(row.number).text, row.text);
  }
}

TEST(ErrorTable, ANumberOutsideTheTableReadsAsAnInvalidRequest) {
  // RVSDATE_ERROR_COUNT is one past the last code; it and anything larger get the invalid-request
  // text.
  EXPECT_STREQ(failed_with(RVSDATE_ERROR_COUNT).text, "Invalid date request");
  EXPECT_STREQ(failed_with(1000).text, "Invalid date request");
}

TEST(ErrorTable, EveryCodeHasItsOwnTextThatFitsTheResult) {
  EXPECT_EQ(openmsg(), 1);
  std::set<std::string> texts;
  for (uint32_t n = 0; n < RVSDATE_ERROR_COUNT; ++n) {
    SCOPED_TRACE(n);
    RVSDATE_RESULT r = failed_with(n);
    // strnlen stops at the field size, so a text without a NUL is caught by the next check instead
    // of read past the field.
    size_t length = strnlen(r.text, sizeof r.text);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof r.text);
    EXPECT_STREQ(r.text, qx::date::builtin_error_text(n));  // the loaded table holds the same texts
    texts.insert(r.text);
  }
  // Equal counts mean no two codes share a text.
  EXPECT_EQ(texts.size(), static_cast<size_t>(RVSDATE_ERROR_COUNT));
}

}  // namespace
