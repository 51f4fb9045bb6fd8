// QXsystem: a command line through /bin/sh -c, waited for.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "proc/proc_fixture.h"
#include "qx/proc.h"

namespace {

TEST(QXsystem, ResultsOfCommands) {
  struct {
    const char* line;
    int rc;
  } cases[] = {
      {"exit 7", 7},
      {"true", 0},
      {"false || exit 3", 3},
      {"kill -9 $$", 128 + SIGKILL},
      {"no-such-command-anywhere 2>/dev/null", 127},
      // A line that starts like an option of the shell is still a command line.
      {"-x 2>/dev/null; exit 5", 5},
      {"+e 2>/dev/null; exit 6", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(QXsystem(c.line), c.rc);
  }
}

TEST(QXsystem, EmptyOrNullRunsNothing) {
  qxtest::TempDir dir;
  EXPECT_EQ(QXsystem(""), 0);
  EXPECT_EQ(QXsystem(nullptr), 0);
}

TEST(QXsystem, LongCommandLineRunsWhole) {
  qxtest::TempDir dir;
  std::string out = dir.file("out");
  // Past the original's 504 characters; a cut would lose the redirection.
  std::string line = "echo " + std::string(600, 'x') + " > " + out;
  ASSERT_EQ(QXsystem(line.c_str()), 0);
  EXPECT_EQ(qxproctest::file_text(out), std::string(600, 'x'));
}

}  // namespace
