// FORMAT_DATE, FORMAT_CURRENT, SET_FORMAT, CHECK_FORMAT, DATE_KIND and
// CHECK_CONFLICT.
#include <gtest/gtest.h>

#include <string>

#include "date/formatter.h"
#include "date/pattern_parser.h"
#include "date_fixture.h"

namespace {

using datetest::DateService;

// One FORMAT_DATE or FORMAT_CURRENT case. kind is -1 where the request must leave the preset -1 in
// place.
struct Printed {
  int32_t date;
  const char* format;  // null: the request's format is null
  const char* text;
  int32_t kind;  // -1: kind is not written
};

// The text is padded with spaces to 11 characters. Keyword dates print their own name whatever the
// format, even a null or "x" one, and leave kind alone; 0 prints 11 spaces. 126074 (2026) prints
// its year as "26", and days 0 and 366 of 1997 print as "00-JAN" and "32-DEC" with no calendar
// check.
TEST_F(DateService, FormatDatePrintsWithTheNamedPattern) {
  const Printed rows[] = {
      {97338, "DEFAULT", "04-DEC-1997", 1},   {97338, "YYYY/DDD", "1997/338   ", 1},
      {97338, "MM/DD/YYYY", "12/04/1997 ", 1}, {100060, "DD.MM.YYYY", "29.02.2000 ", 1},
      {100061, "DD-MMM-YY", "01-MAR-00  ", 1}, {5001, "MM/DD/YY", "01/01/05   ", 1},
      {126074, "MM/DD/YY", "03/15/26   ", 1},  {126074, "MMM, DD, YY", "MAR, 15, 26", 1},  // not "126" cut to "12"
      {1, "YYYY-MM-DD", "1900-01-01 ", 1},     {199365, "DDD/YYYY", "365/2099   ", 1},
      {9999999, "DEFAULT", "PERMANENT  ", -1}, {9988005, "YYYY/DDD", "USER/005   ", -1},
      {0, "DEFAULT", "           ", -1},     {9990000, nullptr, "CATALOG    ", -1},
      {9991007, "x", "MSG/007    ", -1},      {97000, "DEFAULT", "00-JAN-1997", 1},
      {97366, "DD-MMM-YYYY", "32-DEC-1997", 1},  // day 366 of a common year stays in December
  };
  for (const Printed& row : rows) {
    SCOPED_TRACE(row.date);
    std::string format = row.format ? row.format : "";
    req_.format = row.format ? format.data() : nullptr;
    req_.from_date.date = row.date;
    req_.kind = -1;
    ASSERT_EQ(call(RVSDATE_FORMAT_DATE), QX_STS_SUCCESS) << result_.text;
    EXPECT_EQ(to_text(), row.text);
    EXPECT_EQ(req_.kind, row.kind);
  }
}

// On failure the output area holds "**INVALID**" and the error is RVSDATE_ERR_FORMAT, both for a
// refused pattern and for a date with no form.
TEST_F(DateService, FormatDateFailuresLeaveInvalidInTheArea) {
  const Printed rows[] = {
      {97338, nullptr, "**INVALID**", -1},    // a calendar date needs a format
      {97338, "MM/YYYY", "**INVALID**", -1},  // refused pattern
      {500000, "DEFAULT", "**INVALID**", -1}, // no form
      {-5, "DEFAULT", "**INVALID**", -1},
  };
  for (const Printed& row : rows) {
    SCOPED_TRACE(row.date);
    std::string format = row.format ? row.format : "";
    req_.format = row.format ? format.data() : nullptr;
    req_.from_date.date = row.date;
    EXPECT_EQ(call(RVSDATE_FORMAT_DATE), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
    EXPECT_EQ(to_text(), row.text);
  }
}

// The fixture leaves QXI_DATEFMT unset, so the current format is the installation's MM/DD/YYYY. A
// date that is no calendar date, such as 97366, prints by its own form instead, and 97000 as the
// DEFAULT form.
TEST_F(DateService, FormatCurrentUsesTheHandlesFormatForCalendarDates) {
  const Printed rows[] = {
      {97338, nullptr, "12/04/1997 ", 1}, {97366, nullptr, "1997/366   ", 1},  // not a calendar date: its form
      {97000, nullptr, "00-JAN-1997", 1}, {9988005, nullptr, "USER/005   ", -1},
      {0, nullptr, "           ", -1},    {9999099, nullptr, "CYCLE/099  ", -1},
  };
  for (const Printed& row : rows) {
    SCOPED_TRACE(row.date);
    req_.from_date.date = row.date;
    req_.kind = -1;
    ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS) << result_.text;
    EXPECT_EQ(to_text(), row.text);
    EXPECT_EQ(req_.kind, row.kind);
  }
  req_.from_date.date = 500000;
  EXPECT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
  EXPECT_EQ(to_text(), "**INVALID**");
}

TEST_F(DateService, SetFormatChangesTheCurrentFormatOnlyWhenAccepted) {
  // SET_FORMAT upper-cases the caller's pattern in place, which is why set_format hands it a
  // writable copy in format_buf_.
  ASSERT_EQ(set_format("dd.mm.yyyy"), 0u);
  EXPECT_EQ(format_buf_, "DD.MM.YYYY");  // upper-cased in place
  req_.from_date.date = 97338;
  ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
  EXPECT_EQ(to_text(), "04.12.1997 ");

  EXPECT_EQ(set_format("DD/MM"), static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
  EXPECT_EQ(result_.return_code, QX_STS_FAILURE);
  ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
  EXPECT_EQ(to_text(), "04.12.1997 ");  // unchanged

  // The current format's own template is accepted and leaves the format as it was.
  EXPECT_EQ(set_format("%02d.%02d.%4d"), 0u);  // its own template: no change
  ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
  EXPECT_EQ(to_text(), "04.12.1997 ");

  EXPECT_EQ(set_format("DEFAULTS"), 0u);  // back to the installation's format
  ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
  EXPECT_EQ(to_text(), "12/04/1997 ");

  req_.format = nullptr;
  EXPECT_EQ(call(RVSDATE_SET_FORMAT), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
}

TEST_F(DateService, TheCurrentFormatIsTriedFirstWhenParsing) {
  // Under DD/MM/YYYY, "12/31/1997" would have month 31; the request fails with RVSDATE_ERR_FORMAT
  // rather than being read by another pattern.
  ASSERT_EQ(set_format("DD/MM/YYYY"), 0u);
  ASSERT_EQ(parse("04/12/1997"), 0u);
  EXPECT_EQ(req_.to_date.date, 97338);
  EXPECT_EQ(parse("12/31/1997"), static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
}

TEST_F(DateService, CheckFormatAcceptsPatternsDefaultAndTheCurrentTemplate) {
  struct Row {
    const char* format;
    bool ok;
  } rows[] = {{"YYYY-MM-DD", true}, {"DEFAULT", true}, {"%02d/%02d/%4d", true},
              {"DD/MM", false},     {"MM-DD", false},  {"Q", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    std::string format = row.format;
    req_.format = format.data();
    EXPECT_EQ(call(RVSDATE_CHECK_FORMAT), row.ok ? QX_STS_SUCCESS : QX_STS_FAILURE);
  }
  // Accepting patterns in CHECK_FORMAT must not change the handle's current format.
  req_.from_date.date = 97338;  // the current format is still "MM/DD/YYYY"
  ASSERT_EQ(call(RVSDATE_FORMAT_CURRENT), QX_STS_SUCCESS);
  EXPECT_EQ(to_text(), "12/04/1997 ");
  req_.format = nullptr;
  EXPECT_EQ(call(RVSDATE_CHECK_FORMAT), QX_STS_FAILURE);
}

// Each range of dates has its own kind, from 0 for 0 and 1 for any year-and-day date (even 97366)
// up to 11. Day 0 of 9991, 9999500 and the year-2100 date 200001 have no form.
TEST_F(DateService, DateKindFindsTheForm) {
  struct Row {
    int32_t date;
    int32_t kind;
  } rows[] = {{0, 0},       {97338, 1},   {97366, 1},   {9998000, 2}, {9998001, 3}, {9999001, 4},
              {9990000, 5}, {9990012, 5}, {9999999, 6}, {9989000, 7}, {9988005, 8}, {9991001, 9},
              {9992000, 10}, {9993001, 11}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.date);
    req_.to_date.date = row.date;
    ASSERT_EQ(call(RVSDATE_DATE_KIND), QX_STS_SUCCESS) << result_.text;
    EXPECT_EQ(req_.kind, row.kind);
  }
  for (int32_t date : {500000, -1, 9991000, 9999500, 200001}) {
    SCOPED_TRACE(date);
    req_.to_date.date = date;
    EXPECT_EQ(call(RVSDATE_DATE_KIND), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, static_cast<uint32_t>(RVSDATE_ERR_FORMAT));
  }
}

// Error 14 marks a pair that conflicts; a to date with no form gives 4 and a from date with no
// form gives 6 before any conflict is judged.
TEST_F(DateService, CheckConflictFollowsTheKindTable) {
  struct Row {
    int32_t to, from;
    uint32_t error;
  } rows[] = {
      {9988005, 9988005, 14}, {9999001, 9999002, 14}, {9999001, 9999001, 0}, {97338, 0, 0},
      {0, 9988005, 0},        {97338, 98001, 0},      {97338, 97338, 0},     {9998000, 9998000, 0},
      {9998001, 9998002, 0},  {9990000, 9990012, 0},  {9999999, 9999999, 0}, {97338, 9988005, 14},
      {9989001, 9989001, 14}, {9991001, 9991001, 14}, {9992001, 9992001, 14}, {9993001, 9993001, 14},
      {500000, 97338, 4},     {97338, 500000, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.to) + " vs " + std::to_string(row.from));
    req_.to_date.date = row.to;
    req_.from_date.date = row.from;
    call(RVSDATE_CHECK_CONFLICT);
    EXPECT_EQ(result_.error_number, row.error);
  }
}

}  // namespace

namespace {

// find_form skips the keyword entries for dates of the calendar's years; it
// must find exactly what a plain walk of the table finds.
TEST_F(DateService, FindFormAgreesWithAPlainWalkOfTheTable) {
  // The range covers negative dates, every calendar year and dates past 2099. Pointers are
  // compared, so both lookups must return the very same entry, the handle's current format when it
  // covers the date and otherwise the table's.
  for (int32_t date = -2000; date <= 201000; ++date) {
    const qx::date::FormatEntry* found = qx::date::find_form(*slot_, date);
    const qx::date::FormatEntry* plain =
        slot_->current.covers(date) ? &slot_->current : qx::date::find_table_form(date, 0);
    ASSERT_EQ(found, plain) << date;
  }
}

}  // namespace

namespace {

// Parsed patterns print element by element when the values fit; the result
// must be the template's, for every date and for values that do not fit.
TEST(PrintByPattern, AgreesWithTheTemplate) {
  const char* patterns[] = {"MM/DD/YYYY", "DD-MMM-YY", "YYYY/DDD", "DDD.YYYY", "YY,MM,DD", "MMMDDYYYY", "DD MMM YYYY"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    std::string p = pattern;
    qx::date::FormatEntry fast{};
    ASSERT_TRUE(qx::date::parse_pattern(p.data(), fast));
    ASSERT_TRUE(fast.flags & qx::date::kFlagParsed);
    // The copy with kFlagParsed cleared is made to print by its template, so both paths run on the
    // same pattern.
    qx::date::FormatEntry plain = fast;
    plain.flags &= ~qx::date::kFlagParsed;
    // Steps of one through every calendar date, and steps of 97 outside it, where values such as
    // negative years may not fit the elements.
    for (int32_t date = -1500; date <= 201000; date += (date < 0 || date > 199366) ? 97 : 1) {
      // Room for the 11-character text and its NUL.
      char a[12], b[12];
      qx::date::print_date(fast, date, a);
      qx::date::print_date(plain, date, b);
      ASSERT_STREQ(a, b) << date;
    }
  }
}

}  // namespace
