// TEXT_TO_DATE and KEYWORD_TO_DATE: external text to internal dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Calendar dates are (year - 1900) * 1000 plus the day of the year: 29-FEB-1996 is day 60, so
// 96060, and day 0 of January is read as 97000. Keywords map into high ranges, such as USER/n to
// 9988000 + n and MSG/n to 9991000 + n, each with its own kind. A keyword date written as
// YYYY/DDD, such as 9999/999, gets kind 13.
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
    // Kind is set to -1 first, so each row proves the call wrote it, including the 0 of ZEROS.
    req_.kind = -1;
    ASSERT_EQ(parse(row.text), 0u) << result_.text;
    EXPECT_EQ(result_.return_code, QX_STS_SUCCESS);
    EXPECT_EQ(req_.to_date.date, row.date);
    EXPECT_EQ(req_.kind, row.kind);
  }
}

// Each text is refused with the same error and message. The cases include numbers outside a
// keyword's range (MSG/0 and MSG/51, while MSG/50 is read), junk after a keyword's number,
// impossible calendar days, and years outside 1900 to 2099.
TEST_F(DateService, TextToDateRefusesWhatNoFormMatches) {
  const char* rows[] = {
      "29-FEB-1997", "USER5",     "MSG/51",     "MSG/0",       "USER/367",    "USER/5X",    "USER/12345",
      "USER/5 X",    "CATLG/",    "13/01/1997", "00/01/1997",  "02/30/2000",  "12-04-1997", "12/04/97",
      "1997/367",    "1899/365",  "2100/001",   "31/12/1997",  "04-XYZ-1997", "PERMANENTLY", "0 0",
      "TODAYX",      "12/4/1997", "+1/04/1997", "9999/998",
      // A four-digit year below 1900 is no year of the service, not 19xx.
      "12/04/0097",  "0097/338",  "04-DEC-0097", "01/01/1899",
      // Day 0 of January 1900 would be the value of ZEROS.
      "00-JAN-1900", "01/00/1900",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(parse(row), static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
    EXPECT_EQ(result_.return_code, QX_STS_FAILURE);
    EXPECT_STREQ(result_.text, "Format was not of a supported form");
  }
}

TEST_F(DateService, TextToDateUpperCasesTheCallersText) {
  // TEXT_TO_DATE writes the upper-cased text back into from_date, so the caller's area must be
  // writable.
  ASSERT_EQ(parse("04-dec-1997"), 0u);
  EXPECT_STREQ(req_.from_date.text, "04-DEC-1997");
}

TEST_F(DateService, TextWithoutTerminatorInTheAreaIsRefused) {
  std::memset(req_.from_date.text, '0', sizeof req_.from_date.text);  // zeros: ZEROS if it were read on
  // Every byte of the area is a digit and there is no NUL, so the only right answer is a refusal.
  call(RVSDATE_TEXT_TO_DATE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
}

TEST_F(DateService, KeywordNumberChecksIgnoreBytesAfterTheText) {
  // Leftovers of an earlier, longer text stay in the area after the NUL.
  std::memset(req_.from_date.text, 'X', sizeof req_.from_date.text);
  // Seven bytes copy the NUL too. The X that follows would make USER/5X, which is refused above,
  // so success shows the number check stops at the NUL.
  std::memcpy(req_.from_date.text, "USER/5", 7);
  ASSERT_EQ(call(RVSDATE_TEXT_TO_DATE), QX_STS_SUCCESS) << result_.text;
  EXPECT_EQ(req_.to_date.date, 9988005);
}

// Two-digit years read as 1960 to 2059, with a month name or a month number.
TEST_F(DateService, TwoDigitYearsReadAsSixtyToFiftyNine) {
  struct Row {
    const char* pattern;
    const char* text;
    int32_t date;
  } rows[] = {
      {"DD-MMM-YY", "01-JAN-05", 105001}, {"DD-MMM-YY", "01-JAN-60", 60001}, {"DD-MMM-YY", "31-DEC-59", 159365},
      {"MM/DD/YY", "01/01/05", 105001},   {"MM/DD/YY", "01/01/60", 60001},   {"MM/DD/YY", "12/31/59", 159365},
      {"MM/DD/YY", "03/15/26", 126074},   {"YY.MM.DD", "99.12.31", 99365},   {"DD MM YY", "29 02 00", 100060},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " " + row.text);
    // set_format changes the format in force for the later parse. Under it, 01-JAN-60 reads as
    // 1960 (60001), 31-DEC-59 as 2059 (159365), and 29 02 00 as the leap day of 2000 (100060).
    ASSERT_EQ(set_format(row.pattern), 0u);
    ASSERT_EQ(parse(row.text), 0u);
    EXPECT_EQ(req_.to_date.date, row.date);
  }
}

// Every pattern with a two-digit year, as the pattern language allows them:
// each order of day, month and year, a month number or name, and each
// delimiter (or none).
std::vector<std::string> two_digit_year_patterns() {
  std::vector<std::string> out;
  // Six orders, six delimiters and two month forms give 72 patterns, among them DDMMMYY with no
  // delimiter.
  const char* orders[] = {"DMY", "DYM", "MDY", "MYD", "YDM", "YMD"};
  const char* delimiters[] = {"/", "-", ".", ",", " ", ""};
  for (const char* month : {"MM", "MMM"}) {
    for (const char* order : orders) {
      for (const char* delimiter : delimiters) {
        std::string pattern;
        for (const char* e = order; *e; ++e) {
          if (e != order) pattern += delimiter;
          pattern += *e == 'D' ? "DD" : *e == 'Y' ? "YY" : month;
        }
        out.push_back(pattern);
      }
    }
  }
  return out;
}

TEST_F(DateService, TwoDigitYearsRoundTripFrom1960To2059) {
  const int32_t days[] = {1, 31, 59, 60, 61, 200, 335, 365, 366};
  for (const std::string& pattern : two_digit_year_patterns()) {
    SCOPED_TRACE(pattern);
    ASSERT_EQ(set_format(pattern.c_str()), 0u) << result_.text;
    // Internal years 60 to 159 are 1960 to 2059, the whole window two digits can name.
    for (int32_t year = 60; year <= 159; ++year) {
      for (int32_t day : days) {
        // Days such as 366 exist only in leap years, so pairs that are not calendar dates are
        // skipped rather than expected to fail.
        if (!qx::date::is_calendar(year, day)) continue;
        int32_t date = year * 1000 + day;
        req_.from_date.date = date;
        ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS) << date;
        std::string text = to_text();
        // Every printed date is padded to eleven characters, whatever the pattern's length.
        ASSERT_EQ(text.size(), 11u) << text;
        ASSERT_EQ(parse(text.c_str()), 0u) << date << " printed as " << text;
        ASSERT_EQ(req_.to_date.date, date) << text;
      }
    }
  }
}

TEST_F(DateService, RelativeKeywordsCountFromTodaysLocalDate) {
  datetest::ScopedZone zone("UTC0");
  // The clock is noon UTC on 31 December 1999 in a UTC zone. TOMORROW crosses into the next year,
  // giving 100001, and each relative keyword gets kind 1 like a calendar date.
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
  // Taking the UTC date would give 100001 instead.
  EXPECT_EQ(req_.to_date.date, 99365);
}

// KEYWORD_TO_DATE takes the keyword from format and the number from num_days, joins them with the
// number three digits wide, and reads the result as text, so USER/ and 5 give USER/005.
TEST_F(DateService, KeywordToDatePrintsKeywordAndNumber) {
  struct Row {
    std::string keyword;  // "(null)": no keyword
    int32_t number;
    int32_t date;  // -1: error 7
    int32_t kind;
  } rows[] = {
      {"USER/", 5, 9988005, 8},
      {"USER", 5, -1, 0},             // "USER005" has no separator
      {std::string(300, 'A'), 5, -1, 0},  // cut to the 100-byte buffer, never overrun
      {"(null)", 5, -1, 0},
  };
  // Rows are not const, because format needs a writable char pointer into the keyword string.
  for (Row& row : rows) {
    SCOPED_TRACE(row.keyword.substr(0, 20));
    req_.format = row.keyword == "(null)" ? nullptr : row.keyword.data();
    req_.num_days = row.number;
    // The date is preset before each call, so a value left by an earlier row cannot pass for this
    // row's result.
    req_.to_date.date = kUntouched;
    call(RVSDATE_KEYWORD_TO_DATE);
    expect_outcome(row.date < 0 ? RVSDATE_ERR_FORMAT : 0, req_.to_date.date, row.date);
    if (row.date >= 0) {
      EXPECT_EQ(req_.kind, row.kind);
    }
  }
}

// Every day of every year from 1900 to 2099 is printed and read back under each pattern. 1900 is
// not a leap year, so its day 366 is not tried.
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
  // The texts include ones that both readings should refuse: a letter in a number, a short or long
  // year, wrong or extra delimiters, a tab where the template has a blank, and an empty text.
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
      // The last argument asks for the positional reading, and false forces the scan with the
      // template; both must accept or refuse alike.
      bool a = qx::date::match_date_format(entry, text, std::strlen(text), fast, true);
      bool b = qx::date::match_date_format(entry, text, std::strlen(text), scanned, false);
      EXPECT_EQ(a, b);
      if (a && b) {
        // Dates are compared only when both accept, since only an accepted text has a date to
        // compare.
        EXPECT_EQ(fast, scanned);
      }
    }
  }
}

}  // namespace
