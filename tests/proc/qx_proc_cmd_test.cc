// qx launch, qx run and qx system: results printed, the command's status as
// the exit status, refusals with exit 2 and a reason.
#include <gtest/gtest.h>

#include <string>

#include "proc/qxrund_fixture.h"
#include "proc/user_identity.h"
#include "support/test_support.h"

namespace {

// QX_RUN_DIR points at an empty temporary directory, so run finds no service there and refuses
// with exit 2. A shell killed by signal 9 gives 128 + 9 = 137; launch text that is refused, a
// missing program among it, exits 2 with nothing on standard output.
TEST(QxProcCommands, PrintResultsAndExitWithTheCommandsStatus) {
  qxtest::TempDir dir;
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // a part of standard error
  } cases[] = {
      {{"launch", "/low sh -c 'exit 3'"}, 3, "3\n", ""},
      {{"launch", "--wait", "0", "/det true"}, 0, "0\n", ""},
      {{"launch", "/D/tmp '/bin/sh -c \"exit 6\"'"}, 6, "6\n", ""},
      {{"launch", "/bogus prog"}, 2, "", "TEXT refused"},
      {{"launch", "/no/such/program"}, 2, "", "TEXT refused"},
      {{"launch", "--wait", "x", "true"}, 2, "", "bad --wait"},
      {{"system", "exit 4"}, 4, "4\n", ""},
      {{"system", "kill -9 $$"}, 137, "137\n", ""},
      {{"run", "--dir", "/", "root", "true"}, 2, "", "no qxrund listening at " + dir.path() + "/QX_RUN_root"},
      {{"run", "a/b", "true"}, 2, "", "bad USER a/b"},
      {{"run", "--dir", "tmp", "root", "true"}, 2, "", "absolute"},
      {{"run", "root"}, 2, "", "USER and one COMMAND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    auto r = qxtest::run_qx(c.args, {"QX_RUN_DIR=" + dir.path()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // An empty expected part is found in any standard error, so those cases check nothing there.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The service runs as the current user on a directory of its own, so run reaches it and exits with
// the command's status.
TEST(QxProcCommands, RunExitsWithTheStatusTheServiceReturned) {
  std::string user = qx::proc::user_name(geteuid());
  qxrundtest::Service service(user);
  ASSERT_TRUE(service.up());
  auto r = qxtest::run_qx({"run", "--dir", "/", user, "exit 5"}, {"QX_RUN_DIR=" + service.dir()});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "5\n");
  // A command that exits 2 (as ENOENT) while the service is there is the
  // command's status, not an absent service.
  r = qxtest::run_qx({"run", user, "exit 2"}, {"QX_RUN_DIR=" + service.dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err.find("no qxrund"), std::string::npos) << r.err;
}

TEST(QxProcCommands, LaunchHelpShowsHowToQuoteAnAbsoluteProgramAndThatWorks) {
  auto help = qxtest::run_qx({"launch", "--help"});
  ASSERT_EQ(help.status, 0);
  size_t at = help.out.find("  qx launch \"/D/tmp '/bin/sh");
  ASSERT_NE(at, std::string::npos) << help.out;
  // Skipping 5 characters drops the two leading spaces and "qx ", leaving the command's arguments
  // as the help prints them; run_qx_shell runs the shown quoting, so it must give exit 3.
  std::string example = help.out.substr(at + 5, help.out.find('\n', at) - at - 5);
  auto r = qxtest::run_qx_shell(example);
  EXPECT_EQ(r.status, 3) << example << "\n" << r.err;
  EXPECT_EQ(r.out, "3\n");
}

}  // namespace
