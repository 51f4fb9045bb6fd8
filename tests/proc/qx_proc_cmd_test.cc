// qx launch, qx run and qx system: results printed, refusals with exit 2.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(QxProcCommands, PrintResultsAndExitStatuses) {
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"launch", "/low sh -c 'exit 3'"}, 0, "3\n"},
      {{"launch", "--wait", "0", "/det true"}, 0, "0\n"},
      {{"launch", "/bogus prog"}, 2, ""},
      {{"launch", "/no/such/program"}, 2, ""},
      {{"launch", "--wait", "x", "true"}, 2, ""},
      {{"system", "exit 4"}, 0, "4\n"},
      {{"run", "--dir", "/", "root", "true"}, 0, "2\n"},  // no service there: ENOENT
      {{"run", "a/b", "true"}, 0, "22\n"},
      {{"run", "root"}, 2, ""},
  };
  qxtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    auto r = qxtest::run_qx(c.args, {"QX_RUN_DIR=" + dir.path()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
