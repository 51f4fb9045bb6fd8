// The format language: which patterns are accepted, what they normalise to,
// and the texts it writes back into the caller's pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "date/pattern_parser.h"

namespace {

using qx::date::FormatEntry;
using qx::date::parse_pattern;

struct Accepted {
  const char* text;
  const char* pattern;
  const char* output;
  int flags;
  int month_pos, day_pos, year_pos;
  int max_day;
};

TEST(PatternParser, AcceptsEachSupportedSetOfElementsInAnyOrder) {
  const Accepted rows[] = {
      {"MM/DD/YYYY", "MM/DD/YYYY ", "%02d/%02d/%4d", 44, 0, 1, 2, 31},
      {"yyyy-mm-dd", "YYYY-MM-DD ", "%4d-%02d-%02d", 44, 1, 2, 0, 31},
      {"DD.MM.YY", "DD.MM.YY   ", "%02d.%02d.%02d", 42, 1, 0, 2, 31},
      {"YYYY/DDD", "YYYY/DDD   ", "%4d/%03d", 20, 2, 1, 0, 366},
      {"DDD YYYY", "DDD YYYY   ", "%03d %4d", 20, 2, 0, 1, 366},
      {"DD-MMM-YYYY", "DD-MMM-YYYY", "%02d-%3.3s-%4d", 76, 1, 0, 2, 31},
      {"mmm,dd,yy", "MMM,DD,YY  ", "%3.3s,%02d,%02d", 74, 0, 1, 2, 31},
      {"MMDDYYYY", "MMDDYYYY   ", "%02d%02d%4d", 44, 0, 1, 2, 31},
      {"MM/DD/YYYY and more", "MM/DD/YYYY ", "%02d/%02d/%4d ", 44, 0, 1, 2, 31},
      {"MM/DD/ YYYY1", "MM/DD/ YYYY", "%02d/%02d/ %4d", 44, 0, 1, 2, 31},  // past the 11th: ignored
      {"DD-MMM-YYYYX", "DD-MMM-YYYY", "%02d-%3.3s-%4d", 76, 1, 0, 2, 31},
  };
  for (const Accepted& row : rows) {
    SCOPED_TRACE(row.text);
    std::string text = row.text;
    FormatEntry e{};
    ASSERT_TRUE(parse_pattern(text.data(), e));
    EXPECT_STREQ(e.pattern, row.pattern);
    EXPECT_STREQ(e.output, row.output);
    EXPECT_EQ(e.flags & 0xFF, row.flags);
    // Numeric-month templates without blanks are read by position.
    EXPECT_EQ((e.flags & qx::date::kFlagByPosition) != 0, (row.flags & 32) != 0 && !std::strchr(row.output, ' '));
    EXPECT_EQ(e.month_pos, row.month_pos);
    EXPECT_EQ(e.day_pos, row.day_pos);
    EXPECT_EQ(e.year_pos, row.year_pos);
    EXPECT_EQ(e.min_day, 1);
    EXPECT_EQ(e.max_day, row.max_day);
    EXPECT_EQ(e.min_year, 0);
    EXPECT_EQ(e.max_year, 199);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.base, 0);
  }
}

TEST(PatternParser, RefusesIncompleteRepeatedOrForeignElements) {
  const char* rows[] = {
      "",            "DDD",         "MM/YYYY",     "DD/MM",        "YYYY/DDD/MM", "D/M/YYYY",
      "MM/DD/YYY",   "MM:DD:YYYY",  "MM/DD/YYYYY", "DDDD/YYYY",    "MMMM/DD/YY",  "MM/DDD/YYYY",
      "DD/DD/MM/YY",  // the day twice would give a template of four values
      "YY/MM/DD/YY",  // the year twice
      "MM/DD/  YYYY", // YYYY would end on the 12th character
      "MM/DD/YY  YY",
  };
  for (const char* row : rows) {
    std::string text = row;
    FormatEntry e{};
    EXPECT_FALSE(parse_pattern(text.data(), e)) << row;
  }
}

TEST(PatternParser, UpperCasesOnlyTheFirstElevenCharactersInPlace) {
  std::string text = "dd-mmm-yyyy-tail";
  FormatEntry e{};
  ASSERT_TRUE(parse_pattern(text.data(), e));
  EXPECT_EQ(text, "DD-MMM-YYYY-tail");
}

TEST(PatternParser, LeavesAnUpperCaseTextUntouchedSoItMayBeReadOnly) {
  static const char kReadOnly[] = "MM/DD/YYYY";
  FormatEntry e{};
  EXPECT_TRUE(parse_pattern(const_cast<char*>(kReadOnly), e));  // would fault if written
  EXPECT_FALSE(parse_pattern(nullptr, e));
}

}  // namespace
