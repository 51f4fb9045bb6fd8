// qx rdw end to end: create from CSV, dump in each form, append, and the
// error lines that name the file and the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

using Result = qxtest::CommandResult;

class QxRdw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN is not set (run through ctest)";
  }
  Result qx(const std::string& args) { return qxtest::run_qx_shell("rdw " + args); }
  std::string f(const char* name) const { return dir_.file(name); }
  qxtest::TempDir dir_;
};

TEST_F(QxRdw, CreateWritesTheRecordsOfTheCsv) {
  qxtest::write_file(f("in.csv"), "A,B,C\r\nA,,xyz\n\"q,1\",\"say \"\"hi\"\"\",\n");
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("in.csv") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), rdwtest::record({"A", "B", "C"}) + rdwtest::record({"A", "", "xyz"}) +
                                                 rdwtest::record({"q,1", "say \"hi\"", ""}));

  r = qx("dump '" + f("t.rdw") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "A    B         C\n"
            "---  --------  ---\n"
            "A              xyz\n"
            "q,1  say \"hi\"\n");

  r = qx("dump '" + f("t.rdw") + "' --csv");
  EXPECT_EQ(r.out, "\"A\",\"B\",\"C\"\n\"A\",\"\",\"xyz\"\n\"q,1\",\"say \"\"hi\"\"\",\"\"\n");

  r = qx("dump '" + f("t.rdw") + "' --json");
  EXPECT_EQ(r.out,
            "[\n {\"A\": \"A\", \"B\": \"\", \"C\": \"xyz\"},\n"
            " {\"A\": \"q,1\", \"B\": \"say \\\"hi\\\"\", \"C\": \"\"}\n]\n");
}

TEST_F(QxRdw, CreateRefusesRaggedCsvAndKeepsTheOldFile) {
  qxtest::write_file(f("t.rdw"), "old");
  qxtest::write_file(f("bad.csv"), "A,B\n1,2\n3\n");
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("bad.csv") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 3: 1 fields, the header has 2"), std::string::npos) << r.err;
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), "old");
}

TEST_F(QxRdw, DumpNamesTheDamagedRecord) {
  qxtest::write_file(f("t.rdw"), rdwtest::record({"K"}) + rdwtest::record({"good"}) +
                                     rdwtest::record_with({"bad"}, 7, 9));
  Result r = qx("dump '" + f("t.rdw") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("good"), std::string::npos);
  EXPECT_NE(r.err.find(f("t.rdw") + ": record 3 is damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("TRAILGOT"), std::string::npos) << r.err;

  qxtest::write_file(f("many.rdw"), rdwtest::record({"A", "B", "C"}));
  r = qx("dump '" + f("many.rdw") + "' --max-fields 2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("record 1 (the descriptor record) cannot be used"), std::string::npos) << r.err;

  r = qx("dump '" + f("absent.rdw") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("absent.rdw: cannot open"), std::string::npos);
  EXPECT_EQ(qx("dump").status, 2);
  EXPECT_EQ(qx("frobnicate x").status, 2);
}

TEST_F(QxRdw, AppendAddsRecordsOrLeavesTheTarget) {
  const std::string target = rdwtest::record({"K"}) + rdwtest::record({"t"});
  qxtest::write_file(f("t.rdw"), target);
  qxtest::write_file(f("s.rdw"), rdwtest::record({"K"}) + rdwtest::record({"s"}));
  Result r = qx("append '" + f("t.rdw") + "' '" + f("s.rdw") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), target + rdwtest::record({"s"}));

  qxtest::write_file(f("bad.rdw"), rdwtest::record({"K"}) + rdwtest::record_with({"s"}, 5, 6));
  r = qx("append '" + f("t.rdw") + "' '" + f("bad.rdw") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "appendRDW:readRDW error 1.\n");
  EXPECT_NE(r.err.find("a source record is damaged"), std::string::npos) << r.err;
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), target + rdwtest::record({"s"}));
}

}  // namespace
