// TEXT_TO_DATE and KEYWORD_TO_DATE: external text to internal dates.
#include <gtest/gtest.h>

#include <string>

#include "date/pattern_parser.h"
#include "date/text_parser.h"
#include "date_fixture.h"

namespace {

using datetest::DateService;

struct Parsed {
  const char* text;
  int32_t date;
  int32_t kind;
};

TEST_F(DateService, TextToDateReadsEveryFormAndKeyword) {
  const Parsed rows[] = {
      {"12/04/1997", 97338, 1},      {"1997/338", 97338, 1},       {"04-DEC-1997", 97338, 1},
      {"04-dec-1997", 97338, 1},     {"97338", 97338, 1},          {"29-FEB-1996", 96060, 1},
      {"00-JAN-1997", 97000, 1},     {"01/01/1900", 1, 1},         {"12/31/2099", 199365, 1},
      {"1900/001", 1, 1},            {"02/29/2000", 100060, 1},    {"03/01/2000", 100061, 1},
      {"12/04/1997 trailing", 97338, 1},
      {"USER/5", 9988005, 8},        {"USER 5", 9988005, 8},       {"USER-005", 9988005, 8},
      {"USER,366", 9988366, 8},      {"USER.0", 9988000, 8},       {"user/5", 9988005, 8},
      {"USER/", 9988000, 8},         // a missing number counts as 0
      {"STATS/999", 9989999, 7},     {"CATALOG", 9990000, 5},      {"CATLG", 9990000, 5},
      {"CATLG/12", 9990012, 5},      {"MSG/50", 9991050, 9},       {"RETPD/0", 9992000, 10},
      {"RETPY/999", 9993999, 11},    {"FOREIGN", 9998000, 2},      {"LDATE/366", 9998366, 3},
      {"CYCLE/99", 9999099, 4},      {"PERMANENT", 9999999, 6},    {"PERM", 9999999, 6},
      {"PERM more", 9999999, 6},     {"9999/999", 9999999, 13},    {"9988/005", 9988005, 13},
      {"ZEROS", 0, 0},               {"", 0, 0},                   {"     ", 0, 0},
      {"000000", 0, 0},              {"   000", 0, 0},             {"000   ", 0, 0},
  };
  for (const Parsed& row : rows) {
    SCOPED_TRACE(row.text);
    req_.kind = -1;
    ASSERT_EQ(parse(row.text), 0u) << result_.text;
    EXPECT_EQ(result_.return_code, QX_STS_SUCCESS);
    EXPECT_EQ(req_.to_date.date, row.date);
    EXPECT_EQ(req_.kind, row.kind);
  }
}

TEST_F(DateService, TextToDateRefusesWhatNoFormMatches) {
  const char* rows[] = {
      "29-FEB-1997", "USER5",     "MSG/51",     "MSG/0",       "USER/367",    "USER/5X",    "USER/12345",
      "USER/5 X",    "CATLG/",    "13/01/1997", "00/01/1997",  "02/30/2000",  "12-04-1997", "12/04/97",
      "1997/367",    "1899/365",  "2100/001",   "31/12/1997",  "04-XYZ-1997", "PERMANENTLY", "0 0",
      "TODAYX",      "12/4/1997", "+1/04/1997", "9999/998",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(parse(row), static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
    EXPECT_EQ(result_.return_code, QX_STS_FAILURE);
    EXPECT_STREQ(result_.text, "Format was not of a supported form");
  }
}

TEST_F(DateService, TextToDateUpperCasesTheCallersText) {
  ASSERT_EQ(parse("04-dec-1997"), 0u);
  EXPECT_STREQ(req_.from_date.text, "04-DEC-1997");
}

TEST_F(DateService, TextWithoutTerminatorInTheAreaIsRefused) {
  std::memset(req_.from_date.text, '0', sizeof req_.from_date.text);  // zeros: ZEROS if it were read on
  call(RVSDATE_TEXT_TO_DATE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
}

TEST_F(DateService, KeywordNumberChecksIgnoreBytesAfterTheText) {
  // Leftovers of an earlier, longer text stay in the area after the NUL.
  std::memset(req_.from_date.text, 'X', sizeof req_.from_date.text);
  std::memcpy(req_.from_date.text, "USER/5", 7);
  ASSERT_EQ(call(RVSDATE_TEXT_TO_DATE), QX_STS_SUCCESS) << result_.text;
  EXPECT_EQ(req_.to_date.date, 9988005);
}

TEST_F(DateService, TwoDigitYearsFollowTheirPath) {
  ASSERT_EQ(set_format("DD-MMM-YY"), 0u);
  ASSERT_EQ(parse("01-JAN-05"), 0u);
  EXPECT_EQ(req_.to_date.date, 105001);  // month-name path: below 60 is 20xx
  ASSERT_EQ(parse("01-JAN-60"), 0u);
  EXPECT_EQ(req_.to_date.date, 60001);
  ASSERT_EQ(set_format("MM/DD/YY"), 0u);
  ASSERT_EQ(parse("01/01/05"), 0u);
  EXPECT_EQ(req_.to_date.date, 5001);  // numeric-month path: 19xx
}

TEST_F(DateService, RelativeKeywordsCountFromTodaysLocalDate) {
  datetest::ScopedZone zone("UTC0");
  datetest::FixedClock clock(datetest::utc_seconds(1999, 12, 31, 12));
  const Parsed rows[] = {{"TODAY", 99365, 1}, {"TOMORROW", 100001, 1}, {"YESTERDAY", 99364, 1}};
  for (const Parsed& row : rows) {
    SCOPED_TRACE(row.text);
    ASSERT_EQ(parse(row.text), 0u);
    EXPECT_EQ(req_.to_date.date, row.date);
    EXPECT_EQ(req_.kind, row.kind);
  }
}

TEST_F(DateService, TodayIsTheLocalDateNotTheUtcDate) {
  datetest::ScopedZone zone("EST5");
  datetest::FixedClock clock(datetest::utc_seconds(2000, 1, 1, 3));  // 22:00 on 31 December in New York
  ASSERT_EQ(parse("TODAY"), 0u);
  EXPECT_EQ(req_.to_date.date, 99365);
}

TEST_F(DateService, KeywordToDatePrintsKeywordAndNumber) {
  std::string keyword = "USER/";
  req_.format = keyword.data();
  req_.num_days = 5;
  ASSERT_EQ(call(RVSDATE_KEYWORD_TO_DATE), QX_STS_SUCCESS) << result_.text;
  EXPECT_EQ(req_.to_date.date, 9988005);
  EXPECT_EQ(req_.kind, 8);

  keyword = "USER";  // "USER005" has no separator
  req_.format = keyword.data();
  EXPECT_EQ(call(RVSDATE_KEYWORD_TO_DATE), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));

  std::string long_keyword(300, 'A');  // cut to the 100-byte buffer, never overrun
  req_.format = long_keyword.data();
  EXPECT_EQ(call(RVSDATE_KEYWORD_TO_DATE), QX_STS_FAILURE);

  req_.format = nullptr;
  EXPECT_EQ(call(RVSDATE_KEYWORD_TO_DATE), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
}

TEST_F(DateService, EveryCalendarDateSurvivesFormatAndParse) {
  const char* patterns[] = {"MM/DD/YYYY", "DD-MMM-YYYY", "YYYY/DDD", "YYYY.MM.DD", "DDD YYYY"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    ASSERT_EQ(set_format(pattern), 0u);
    for (int32_t year = 0; year <= 199; ++year) {
      int32_t last = qx::date::is_leap_year(year + 1900) ? 366 : 365;
      for (int32_t day = 1; day <= last; ++day) {
        req_.from_date.date = year * 1000 + day;
        ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
        std::string text = to_text();
        ASSERT_EQ(parse(text.c_str()), 0u) << text;
        ASSERT_EQ(req_.to_date.date, year * 1000 + day) << text;
      }
    }
  }
}

}  // namespace

namespace {

// Numeric-month texts are read by position when the template has no blank;
// the scan with the template must give the same answers.
TEST(NumericMonthReading, ByPositionAgreesWithTheScan) {
  const char* patterns[] = {"MM/DD/YYYY", "DD.MM.YY", "YYYYMMDD", "MM-DD-YYYY", "YY/MM/DD", "MM DD YYYY"};
  const char* texts[] = {"12/04/1997", "12/04/1997 x", "12-04-1997", "1A/04/1997", "12/04/199", "12/04/19975",
                         "04.12.97",   "04.12.97.",    "04,12.97",   "19971204",   "1997120",    "97/12/04",
                         "12 04 1997", "12\t04 1997",  "00/00/0000", "12/04/1997/", "99/99/99",   ""};
  for (const char* pattern : patterns) {
    std::string p = pattern;
    qx::date::FormatEntry entry{};
    ASSERT_TRUE(qx::date::parse_pattern(p.data(), entry)) << pattern;
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(pattern) + " / " + text);
      int32_t fast = -1, scanned = -1;
      bool a = qx::date::match_date_format(entry, text, std::strlen(text), fast, true);
      bool b = qx::date::match_date_format(entry, text, std::strlen(text), scanned, false);
      EXPECT_EQ(a, b);
      if (a && b) {
        EXPECT_EQ(fast, scanned);
      }
    }
  }
}

}  // namespace
