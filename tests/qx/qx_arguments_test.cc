// How every qx command reads its arguments: "--" ends the options, so that
// an operand may start with '-', and an operand more than a command takes is
// refused by name instead of being ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

class QxArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }

  // `args` with every "@" replaced by the test's own empty directory.
  qxtest::CommandResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    for (std::string& arg : args) {
      for (size_t at = arg.find('@'); at != std::string::npos; at = arg.find('@', at + dir_.path().size())) {
        arg.replace(at, 1, dir_.path());
      }
    }
    return qxtest::run_qx(args, env);
  }

  qxtest::TempDir dir_;
};

std::set<std::string> registered_commands() {
  std::set<std::string> names;
  std::istringstream help(qxtest::run_qx({"help"}).out);
  for (std::string line; std::getline(help, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^  qx ([a-z-]+)"))) names.insert(m[1]);
  }
  return names;
}

// No file of these names stands in the directory the tests run in, so a
// command that takes "-f" as its file says it cannot read it.
TEST_F(QxArguments, DoubleDashLetsAnOperandStartWithADash) {
  struct Row {
    std::vector<std::string> args;
    int status;
    const char* shows;             // in standard output, or in standard error when the status is 2
    const char* out_is = nullptr;  // the whole of standard output, where it tells
  } rows[] = {
      {{"msg", "0x0808800A", "--", "-5", "x"}, 0, "C run-time error -5: x  "},
      {{"date", "add-days", "97338", "--", "-5"}, 0, "97333 "},
      {{"sysopt", "--", "-X"}, 1, "-X\t", "-X\t\tunset\n"},
      {{"installtype", "set", "--", "-1"}, 2, "TYPE must be 0 to 4 or a type's name, not '-1'"},
      {{"launch", "--wait", "5", "--", "-x"}, 2, "qx launch: cannot start: "},
      {{"run", "--", "-alice", "true"}, 2, "bad USER -alice"},
      {{"system", "--", "exit 3"}, 3, "3\n", "3\n"},
      {{"match", "--", "-x*", "-xy"}, 0, "match\t-xy\n", "match\t-xy\n"},
      {{"compress", "--", "-f", "@/out"}, 2, "qx compress: -f: cannot read: No such file or directory"},
      {{"decompress", "--", "-f", "@/out"}, 2, "qx decompress: -f: cannot read: No such file or directory"},
      {{"rdw", "dump", "--", "-f"}, 2, "qx rdw: -f: cannot open: No such file or directory"},
      {{"sds", "dump", "--", "-f"}, 2, "qx sds: -f: cannot read: No such file or directory"},
      {{"sql", "--server", "@", "--db", "t", "--", "-x"}, 2, ": -x: "},
  };
  std::set<std::string> covered;
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& arg : row.args) line += arg + " ";
    SCOPED_TRACE(line);
    covered.insert(row.args[0]);
    qxtest::CommandResult r = run(row.args, {"QX_SYSOPT_FILE", "QXSYSOPT_-X", "QX_RUN_DIR=" + dir_.path()});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    const std::string& shown = row.status == 2 ? r.err : r.out;
    EXPECT_NE(shown.find(row.shows), std::string::npos) << "out: " << r.out << "err: " << r.err;
    if (row.out_is) {
      EXPECT_EQ(r.out, row.out_is);
    }
  }
  EXPECT_EQ(covered, registered_commands());
}

TEST_F(QxArguments, ASurplusOperandIsRefusedByName) {
  qxtest::write_file(dir_.file("script.sql"), "SELECT 1;\n");
  // Commands whose last operand repeats (match PATTERN NAME..., sysopt
  // [NAME...]) have no surplus.
  const std::vector<std::vector<std::string>> rows = {
      {"msg", "--list", "2", "surplus"},
      {"msg", "0x0808800A", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "surplus"},
      {"date", "parse", "97338", "surplus"},
      {"date", "now", "surplus"},
      {"installtype", "show", "surplus"},
      {"installtype", "remove", "1", "0", "surplus"},
      {"launch", "/D/tmp true", "surplus"},
      {"run", "--dir", "/tmp", "alice", "true", "surplus"},
      {"system", "touch @/ran", "surplus"},
      {"compress", "@/in", "@/out", "surplus"},
      {"decompress", "@/in", "@/out", "surplus"},
      {"rdw", "dump", "@/file", "surplus"},
      {"rdw", "create", "@/file", "--from-csv", "@/in.csv", "surplus"},
      {"rdw", "append", "@/target", "@/source", "surplus"},
      {"sds", "dump", "@/file", "surplus"},
      {"sql", "--server", "@", "--file", "@/script.sql", "surplus"},
  };
  for (const auto& args : rows) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    SCOPED_TRACE(line);
    qxtest::CommandResult r = run(args, {"QX_REGISTRY_DIR=" + dir_.path(), "QX_RUN_DIR=" + dir_.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("qx " + args[0] + ": unexpected argument 'surplus'", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Nothing was run or written before the refusal.
  EXPECT_FALSE(std::ifstream(dir_.file("ran")).good());
}

}  // namespace
