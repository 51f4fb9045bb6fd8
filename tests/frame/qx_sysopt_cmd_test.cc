// qx sysopt and qx installtype.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qxtest::run_qx;

// Each name is printed as name, tab, value, tab, source: a QXSYSOPT_ variable in the environment
// gives "environment", the file named by QX_SYSOPT_FILE gives "file", and a built-in value gives
// "default".
TEST(QxSysopt, ValuesAndTheirSources) {
  qxtest::TempDir dir;
  std::string file = dir.file("sysopts");
  // TABBED holds a real tab, which the output shows as \x09 so that every line keeps its three
  // tab-separated columns.
  qxtest::write_file(file, "USER_NODE=NODE7\nTABBED=a\tb\n");
  auto r = run_qx({"sysopt", "SSF_NUMUSRS", "USER_NODE", "USER_CASE", "TABBED"},
                  {"QX_SYSOPT_FILE=" + file, "QXSYSOPT_SSF_NUMUSRS=12"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "SSF_NUMUSRS\t12\tenvironment\nUSER_NODE\tNODE7\tfile\nUSER_CASE\tM\tdefault\nTABBED\ta\\x09b\tfile\n");
}

// The value and its source agree with the library whatever case the name
// is asked in.
TEST(QxSysopt, ANameInLowerCaseShowsTheSetValue) {
  auto r = run_qx({"sysopt", "sec_active", "SEC_PASSWORD"},
                  {"QX_SYSOPT_FILE", "QXSYSOPT_SEC_ACTIVE=ACTIVE", "QXSYSOPT_SEC_PASSWORD"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The name is echoed as it was asked, in lower case, while the value comes from the upper-case
  // variable.
  EXPECT_EQ(r.out, "sec_active\tACTIVE\tenvironment\nSEC_PASSWORD\tOFF\tdefault\n");
}

TEST(QxSysopt, AnOptionWithNoValueExitsOne) {
  auto r = run_qx({"sysopt", "USER_CASE", "NO_SUCH_OPTION"}, {"QX_SYSOPT_FILE"});
  // Exit status 1 when any name has no value; the other names are still listed, and the missing
  // one gets an empty value and the source "unset".
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "USER_CASE\tM\tdefault\nNO_SUCH_OPTION\t\tunset\n");
}

TEST(QxSysopt, WithoutNamesEveryDefaultIsListed) {
  auto r = run_qx({"sysopt"}, {"QX_SYSOPT_FILE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("SSF_NUMUSRS\t150\tdefault\n", 0), 0u);
  EXPECT_NE(r.out.find("USER_STATUS\tACTIVE\tdefault\n"), std::string::npos);
  // 35 newlines means 35 defaults, the first being SSF_NUMUSRS at 150.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 35);
}

TEST(QxInstallType, ShowSetRemove) {
  qxtest::TempDir dir;
  std::vector<std::string> env = {"QX_REGISTRY_DIR=" + dir.path(), "QX_LOGICALS_FILE"};
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // The steps share one registry directory and run in order, so each depends on what earlier steps
  // stored. Bare "installtype" acts as "show" on an empty store (status 1). The name "client
  // (minimum)" is stored as type 2. "remove 3" fails because 3 does not match the stored type,
  // while "0x2" is read as hex and matches. Rejected arguments give status 2.
  const Step steps[] = {
      {{"installtype"}, 1, ""},
      {{"installtype", "set", "client (minimum)"}, 0, ""},
      {{"installtype", "show"}, 0, "type\t2\tClient (minimum)\nsecond field\t0\n"},
      {{"installtype", "set", "0", "1"}, 0, ""},
      {{"installtype", "show"}, 0, "type\t2\tClient (minimum)\nsecond field\t1\n"},
      {{"installtype", "remove", "3"}, 1, ""},
      {{"installtype", "remove", "0x2", "1"}, 0, ""},
      {{"installtype", "show"}, 1, ""},
      {{"installtype", "remove", "2"}, 1, ""},
      {{"installtype", "set", "5"}, 2, ""},
      {{"installtype", "set", "Server", "2"}, 2, ""},
      {{"installtype", "frobnicate"}, 2, ""},
      {{"installtype", "show", "extra"}, 2, ""},
  };
  for (const Step& s : steps) {
    std::string line;
    for (const auto& a : s.args) line += a + " ";
    SCOPED_TRACE(line);
    auto r = run_qx(s.args, env);
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_EQ(r.out, s.out);
    if (s.status != 0) {
      // A failing step of either status writes a message starting "qx installtype: " to standard
      // error.
      EXPECT_EQ(r.err.rfind("qx installtype: ", 0), 0u) << r.err;
    }
  }
}

TEST(QxInstallType, AMissingStoreIsAFailureNamingIt) {
  auto r = run_qx({"installtype", "set", "1"}, {"QX_REGISTRY_DIR=/nonexistent/qx-registry"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/nonexistent/qx-registry"), std::string::npos) << r.err;
}

// A store qx cannot use is named with the reason: a lock held elsewhere (the
// wait bounded; `timeout` ends a qx that would wait for ever), a store others
// could write.
TEST(QxInstallType, AStoreThatCannotBeUsedSaysWhy) {
  qxtest::TempDir dir;
  std::string lock = dir.file("CurrentVersion.lock");
  // flock locks belong to the open file description, which the forked child shares, so the lock
  // stays held after the parent closes its descriptor below.
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  pid_t holder = ::fork();  // holds the lock in another process
  ASSERT_GE(holder, 0);  // 0 in the child
  if (holder == 0) {
    for (;;) ::pause();
  }
  ::close(fd);
  // Prefixed to the shell command: the path is quoted because it may hold blanks, the lock wait is
  // cut to 0.1 seconds, and timeout bounds the whole run at 20 seconds.
  const std::string env = "QX_REGISTRY_DIR='" + dir.path() + "' QX_REGISTRY_LOCK_WAIT=0.1 timeout 20";
  auto held = qxtest::run_qx_shell("installtype set 1", env);
  EXPECT_EQ(held.status, 2);
  EXPECT_NE(held.err.find("its lock is held by another process"), std::string::npos) << held.err;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  ::chmod(dir.path().c_str(), 0777);
  for (const char* action : {"show", "set 1"}) {
    SCOPED_TRACE(action);
    auto refused = qxtest::run_qx_shell(std::string("installtype ") + action, env);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("refused: the directory or a file in it"), std::string::npos) << refused.err;
  }
  ::chmod(dir.path().c_str(), 0700);
}

}  // namespace
