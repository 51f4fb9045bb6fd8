// End to end: the qx date subcommand over the built library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// Standard error is merged into the output; QXI_DATEFMT is the run's own.
qxtest::CommandResult qx(const std::string& args, const std::string& env = "") {
  // QXI_DATEFMT is removed before the row's own assignments are applied, so a format exported in
  // the developer's shell never reaches the command, while a row that sets QXI_DATEFMT or TZ still
  // does.
  return qxtest::run_qx_shell("date " + args, "env -u QXI_DATEFMT " + env, true);
}

class QxDate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here runs the built qx binary named by QX_QX_BIN; without it the tests are
    // skipped rather than failed.
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }
};

// Internal dates are the year since 1900 times 1000 plus the day of the year, so 100001 is 1
// January 2000 and 99365 is 31 December 1999. Hexadecimal arguments are the same numbers: 0x17C3A
// is 97338 and 0x10 is sixteen, so sub-days gives 97322.
TEST_F(QxDate, AnswersEachSubcommand) {
  struct Row {
    const char* args;
    const char* env;
    const char* out;
  } rows[] = {
      {"parse 12/04/1997", "", "97338 kind 1 12/04/1997\n"},
      {"parse 'user 5'", "", "9988005 kind 8 USER/005\n"},
      {"parse 04-DEC-1997", "QXI_DATEFMT=yyyy.mm.dd", "97338 kind 1 1997.12.04\n"},
      {"format 97338 DEFAULT", "", "04-DEC-1997\n"},
      {"add-days 12/31/1999 1", "", "100001 01/01/2000\n"},
      {"sub-days 100060 366", "", "99059 02/28/1999\n"},
      {"add-workdays 97339 1", "", "97342 12/08/1997\n"},
      {"add-years 96366 4", "", "100366 12/31/2000\n"},
      {"between 100001 99365", "", "1\n"},
      {"time 13:45", "", "4950000 13:45:00.00\n"},
      {"to-user 946684800", "TZ=EST5", "12/31/1999 19:00:00.00\n"},
      {"to-unix 19:00 12/31/1999", "TZ=EST5", "946684800\n"},
      {"to-user 4102444799", "TZ=UTC0", "12/31/2099 23:59:59.00\n"},
      // ISO dates wherever a date is taken.
      {"parse 1997-12-04", "", "97338 kind 1 12/04/1997\n"},
      {"add-days 2024-03-15 1", "", "124076 03/16/2024\n"},
      {"between 2000-01-01 1999-12-31", "", "1\n"},
      {"info 1997-12-04", "", "date 97338\nform YYYY/DDD\nday THURSDAY (THU), day of week 5, working day\n"
                              "leap year no\nmonth DECEMBER (DEC)\ndigits 12041997338\n"},
      {"to-unix 19:00 1999-12-31", "TZ=EST5", "946684800\n"},
      {"to-unix 19:00 99365", "TZ=EST5", "946684800\n"},
      // A negative count is an answer, not a failure.
      {"between 99365 100001", "", "-1\n"},
      // Numbers as people type them: "010" is ten, 0x is hexadecimal.
      {"add-days 97338 010", "", "97348 12/14/1997\n"},
      {"sub-days 0x17C3A 0x10", "", "97322 11/18/1997\n"},
      {"current 0x17C3A", "", "12/04/1997 \n"},
      {"to-user 0x0", "TZ=UTC0", "01/01/1970 00:00:00.00\n"},
      // Two-digit years print and read back.
      {"current 126074", "QXI_DATEFMT=mm/dd/yy", "03/15/26   \n"},
      {"parse 03/15/26", "QXI_DATEFMT=mm/dd/yy", "126074 kind 1 03/15/26\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult r = qx(row.args, row.env);
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole output must match, trailing blanks included: a date printed under a shorter
    // pattern is padded to eleven characters, as in '03/15/26   '.
    EXPECT_EQ(r.out, row.out);
  }
}

// Each failure exits with status 2, and only the service's text is looked for, since the output
// carries more than that text.
TEST_F(QxDate, PrintsTheServicesErrorText) {
  struct Row {
    const char* args;
    int status;
    const char* text;
  } rows[] = {
      {"add-days 199365 1", 2, "199365 1: The 'new date' was invalid"},
      {"between 9988005 97338", 2, "The 'to date' was invalid"},  // no count to a keyword date
      {"time 25:00", 2, "25:00: Invalid External Time"},
      {"to-unix 25:00 12/31/1999", 2, "Invalid External Time"},
      {"to-unix 12:00 USER/5", 2, "Format was not of a supported form"},
      {"add-days -5 1", 2, "-5 1: The 'to date' was invalid"},  // the number as typed
      {"to-user -1", 2, "not '-1'"},
      {"to-user 4294967296", 2, "UNIXTIME must be a whole number from 0 to 4294967295"},
      {"add-days 97338 many", 2, "N must be a whole number, not 'many'"},
      {"add-days 97338 0x", 2, "N must be a whole number"},
      {"parse 2024-02-30", 2, "2024-02-30: not a calendar date (read as YYYY-MM-DD)"},
      {"bogus", 2, "unknown subcommand"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult r = qx(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.out.find(row.text), std::string::npos) << r.out;
  }
}

// With no QXI_DATEFMT the format named is MM/DD/YYYY, but a defined yet refused pattern leaves
// DD-MMM-YYYY. A given pattern is named upper-cased.
TEST_F(QxDate, ARefusedTextNamesTheFormatInForce) {
  struct Row {
    const char* env;
    const char* format;
  } rows[] = {
      {"", "MM/DD/YYYY"},
      {"QXI_DATEFMT=dd.mm.yy", "DD.MM.YY"},
      {"QXI_DATEFMT=yyyy/ddd", "YYYY/DDD"},
      {"QXI_DATEFMT=mmmddyyyy", "MMMDDYYYY"},
      {"QXI_DATEFMT=ddd", "DD-MMM-YYYY"},  // a refused pattern leaves the built-in format
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.env);
    qxtest::CommandResult r = qx("parse 31/31/1997", row.env);
    EXPECT_EQ(r.status, 2);
    // Month 31 fits no format, so every row fails. The name is matched together with its following
    // blank, so a name that only begins with the expected one cannot pass.
    EXPECT_NE(r.out.find("31/31/1997: not a date in the format in force, " + std::string(row.format) + " "),
              std::string::npos)
        << r.out;
  }
}

TEST_F(QxDate, HelpListsTheSubcommands) {
  // Help exits 0 and must mention each usage line, the ISO date form and the logical that sets the
  // format.
  qxtest::CommandResult r = qx("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* sub : {"parse TEXT", "format DATE PATTERN", "between TO FROM", "to-unix TIME DATE", "YYYY-MM-DD",
                          "QXI_DATEFMT"}) {
    EXPECT_NE(r.out.find(sub), std::string::npos) << sub << " in " << r.out;
  }
}

}  // namespace
