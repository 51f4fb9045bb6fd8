// What qx does for every command alike: output that cannot be written,
// names it does not know, --version, surplus arguments, "-" for input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qxtest::run_qx_shell;

// Runs "qx ARGS REDIRECTIONS" through /bin/sh: the redirections are the
// test's own (run_qx_shell sets standard input and output itself).
qxtest::CommandResult qx_redirected(const std::string& args, const std::string& redirections) {
  // Only status and standard error are filled in; the output goes wherever the redirections send
  // it.
  qxtest::TempDir dir;
  std::string command = std::string("'") + std::getenv("QX_QX_BIN") + "' " + args + " " + redirections + " 2>'" +
                        dir.file("err") + "'";
  int status = std::system(command.c_str());
  qxtest::CommandResult result;
  // A command ended by a signal reads as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = qxtest::read_file(dir.file("err"));
  return result;
}

class QxMain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }
};

std::vector<std::string> commands() {
  std::vector<std::string> names;
  std::istringstream help(run_qx_shell("help").out);
  for (std::string line; std::getline(help, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^  qx ([a-z-]+)"))) names.push_back(m[1]);
  }
  return names;
}

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(QxMain, AFailedWriteToStandardOutputExitsTwoWithAMessage) {
  std::vector<std::string> runs = {"help", "--version", "sysopt", "date parse 1997-12-04", "match '*' x",
                                   "date format 97338 YYYY-MM-DD"};
  for (const std::string& name : commands()) runs.push_back(name + " --help");
  ASSERT_GT(runs.size(), 10u);
  for (const std::string& args : runs) {
    SCOPED_TRACE(args);
    qxtest::CommandResult ok = run_qx_shell(args);
    // The same arguments must first succeed normally, so a failure on /dev/full can come only from
    // the write.
    ASSERT_EQ(ok.status, 0) << ok.err;
    // Every write to /dev/full fails with ENOSPC, whose text the message must carry.
    qxtest::CommandResult full = qx_redirected(args, ">/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("cannot write standard output: No space left on device"), std::string::npos) << full.err;
  }
}

TEST_F(QxMain, UnknownNamesGetOneLineAndAHint) {
  struct Row {
    const char* args;
    const char* names;
  } rows[] = {
      {"nosuch", "unknown command 'nosuch'"},
      {"help nosuch", "no command 'nosuch'"},
      {"help msg surplus", "unexpected argument 'surplus'"},
      {"--version surplus", "unexpected argument 'surplus'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult run = run_qx_shell(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Exactly one newline on standard error: one line of message and nothing on standard output.
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
  }
  // Only the unknown command is checked for this hint line.
  EXPECT_NE(run_qx_shell("nosuch").err.find("'qx help' lists the commands"), std::string::npos);
}

TEST_F(QxMain, VersionIsTheProjectsOnEveryTool) {
  qxtest::CommandResult qx = run_qx_shell("--version");
  EXPECT_EQ(qx.status, 0);
  EXPECT_TRUE(std::regex_match(qx.out, std::regex("qx \\(qxvcomn\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << qx.out;
  const char* qxmsgc = std::getenv("QX_QXMSGC_BIN");
  ASSERT_NE(qxmsgc, nullptr);
  FILE* p = popen((std::string(qxmsgc) + " --version").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  EXPECT_EQ(pclose(p), 0);
  // substr(3) drops "qx ", so qxmsgc must print its own name and then the very same version text.
  EXPECT_EQ(std::string(line), "qxmsgc " + qx.out.substr(3));
}

TEST_F(QxMain, DashReadsStandardInputWhereAFileIsRead) {
  qxtest::TempDir dir;
  // A file that compress accepts, in the next line run the usual way to set the reference output.
  qxtest::write_file(dir.file("in"), std::string(64, 'a') + "xyz" + std::string(64, 'b'));
  ASSERT_EQ(run_qx_shell("compress " + dir.file("in") + " " + dir.file("named")).status, 0);
  // "-" in place of the input file reads the same bytes from standard input; the output must match
  // the named-file run byte for byte.
  qxtest::CommandResult piped = qx_redirected("compress - " + dir.file("piped"), "<" + dir.file("in"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(qxtest::read_file(dir.file("piped")), qxtest::read_file(dir.file("named")));
}

}  // namespace
