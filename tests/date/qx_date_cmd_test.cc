// End to end: the qx date subcommand over the built library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// Standard error is merged into the output; QXI_DATEFMT is the run's own.
qxtest::CommandResult qx(const std::string& args, const std::string& env = "") {
  return qxtest::run_qx_shell("date " + args, "env -u QXI_DATEFMT " + env, true);
}

class QxDate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }
};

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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult r = qx(row.args, row.env);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, row.out);
  }
}

TEST_F(QxDate, PrintsTheServicesErrorText) {
  struct Row {
    const char* args;
    int status;
    const char* text;
  } rows[] = {
      {"parse 31/12/1997", 1, "Format was not of a supported form"},
      {"add-days 199365 1", 1, "The 'new date' was invalid"},
      {"between 99365 100001", 1, "NUM_DAYS calculation negative"},
      {"time 25:00", 1, "Invalid External Time"},
      {"to-unix 25:00 12/31/1999", 1, "Invalid External Time"},
      {"add-days 97338 many", 2, "usage"},
      {"bogus", 2, "unknown subcommand"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult r = qx(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.out.find(row.text), std::string::npos) << r.out;
  }
}

}  // namespace
