// smgrptnm: the table, the report-type choice, the fallback row and the
// debug lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qx/report.h"
#include "report/report_names.h"
#include "support/test_support.h"

namespace {

struct NameCase {
  const char* object_type;
  const char* report_type;
  int result;
  const char* name;
};

// The buffer is filled with '#' so that any byte smgrptnm does not write shows up in the returned
// string.
std::string report(const char* object_type, const char* report_type, int* result) {
  char name[QX_REPORT_NAME_SIZE + 8];
  std::fill(std::begin(name), std::end(name), '#');
  *result = smgrptnm(object_type, report_type, name);
  return name;
}

TEST(ReportNames, ChoosesSummaryOrDetail) {
  // Object and report types match without regard to case. Only a report type equal to "summary"
  // picks the summary name, and anything else, whether empty, longer or null, picks the detail
  // name. An unknown, empty, shortened or lengthened object type returns 1 with the fallback row,
  // whose names equal those of SESSIONSCRIPT.
  const NameCase rows[] = {
      {"user", "summary", 0, "SAUSRR"},      {"USER", "SuMmArY", 0, "SAUSRR"},
      {"User", "DETAIL", 0, "SAUSRRX"},      {"JOB", "SUMMARY", 0, "SCHJOB"},
      {"JOB", "whatever", 0, "SCHJOB"},      {"MSGRECORD", "SUMMARY", 0, "MSGRECSM"},
      {"MSGRECORD", "DETAIL", 0, "MSGRECDT"}, {"MSGRECORD", "", 0, "MSGRECDT"},
      {"NOSUCH", "SUMMARY", 1, "SSOSCSM"},   {"NOSUCH", "DETAIL", 1, "SSOSCEX"},
      {"", "SUMMARY", 1, "SSOSCSM"},         {"SESSIONSCRIPT", "SUMMARY", 0, "SSOSCSM"},
      {"SAWHOLIVE", "DETAIL", 0, "SAWHO"},   {"calendar", "detail", 0, "CALEXP"},
      {"USERS", "SUMMARY", 1, "SSOSCSM"},    {"USE", "SUMMARY", 1, "SSOSCSM"},
      {"USER", "SUMMARYX", 0, "SAUSRRX"},    {nullptr, nullptr, 1, "SSOSCEX"},
      {"ACCESS", nullptr, 0, "SAACCRX"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.object_type ? row.object_type : "(null)") + " / " +
                 (row.report_type ? row.report_type : "(null)"));
    // Starts at -1 so that a call leaving the result unset cannot pass.
    int result = -1;
    EXPECT_EQ(report(row.object_type, row.report_type, &result), row.name);
    EXPECT_EQ(result, row.result);
  }
}

TEST(ReportNames, EveryRowIsFoundAndFitsTheBuffer) {
  auto table = qx::report::report_table();
  // The table must hold 47 rows.
  ASSERT_EQ(table.size(), 47u);
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].object_type);
    qx::report::Lookup found = qx::report::find_report(table[i].object_type);
    // Rows are searched in order, so each name finds its own row.
    EXPECT_EQ(found.row, &table[i]);
    EXPECT_EQ(found.result, 0);
    // Strictly less, so each name fits together with its terminating zero.
    EXPECT_LT(std::string(table[i].summary).size(), size_t{QX_REPORT_NAME_SIZE});
    EXPECT_LT(std::string(table[i].detail).size(), size_t{QX_REPORT_NAME_SIZE});
  }
}

// With a null output pointer a known type still returns 0.
TEST(ReportNames, NullOutputStoresNothing) { EXPECT_EQ(smgrptnm("USER", "SUMMARY", nullptr), 0); }

class ReportDebug : public testing::Test {
 protected:
  // The debug switch stays on once found, so it is reset before and after each test to keep the
  // tests apart.
  void SetUp() override { qx::report::reset_debug_switch_for_test(); }
  void TearDown() override { qx::report::reset_debug_switch_for_test(); }
  qxtest::TempDir dir_;
  std::string trace_ = dir_.file("trace.log");
};

TEST_F(ReportDebug, NoLinesWithoutTheLogical) {
  qxtest::ScopedEnv trace("QX_TRACE_FILE", trace_.c_str());
  // nullptr unsets the variable while the object lives.
  qxtest::ScopedEnv debug("QX_QXIDEBUG", nullptr);
  char name[QX_REPORT_NAME_SIZE];
  smgrptnm("USER", "SUMMARY", name);
  EXPECT_EQ(qxtest::read_file(trace_), "");
}

TEST_F(ReportDebug, TwoLinesPerCallWithTheLogical) {
  qxtest::ScopedEnv trace("QX_TRACE_FILE", trace_.c_str());
  // An empty value still turns tracing on; the variable only has to exist.
  qxtest::ScopedEnv debug("QX_QXIDEBUG", "");
  char name[QX_REPORT_NAME_SIZE];
  smgrptnm("nosuch", "Summary", name);
  std::string lines = qxtest::read_file(trace_);
  size_t started = lines.find("SMGRPTNM: ** Started **");
  // The closing line shows the result, the report type as the caller spelled it and the chosen
  // name.
  size_t ended = lines.find("SMGRPTNM: ** Ended Rc=1 Type=Summary Report=SSOSCSM **");
  EXPECT_NE(started, std::string::npos) << lines;
  EXPECT_NE(ended, std::string::npos) << lines;
  EXPECT_LT(started, ended);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

TEST_F(ReportDebug, SwitchStaysOnOnceFound) {
  qxtest::ScopedEnv trace("QX_TRACE_FILE", trace_.c_str());
  char name[QX_REPORT_NAME_SIZE];
  {
    qxtest::ScopedEnv debug("QX_QXIDEBUG", "1");
    smgrptnm("JOB", "SUMMARY", name);
  }
  // With the variable gone the second call still traces, so four lines are written in all.
  qxtest::ScopedEnv debug("QX_QXIDEBUG", nullptr);
  smgrptnm("JOB", "SUMMARY", name);
  std::string lines = qxtest::read_file(trace_);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
}

}  // namespace
