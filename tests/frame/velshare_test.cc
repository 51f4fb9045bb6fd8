// CreateVelShare against Samba's own `net` (Debian samba-common-bin), with a
// user-share directory of the test's own: SMB_CONF_PATH points net at an
// smb.conf written here, and no smbd runs. A stand-in net is used only where
// the real one cannot show the case (what the library passes, a net that
// never ends).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/velshare.h"
#include "qx/frame.h"
#include "support/test_support.h"

namespace {

constexpr const char* kRealNet = "/usr/bin/net";

class VelShare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kRealNet, X_OK) != 0) GTEST_SKIP() << "needs samba-common-bin (scripts/install-deps.sh)";
    ASSERT_EQ(::mkdir(shares_.c_str(), 01770), 0);
    ASSERT_EQ(::mkdir(installed_.c_str(), 0755), 0);
    qxtest::write_file(conf_, "[global]\n  usershare path = " + shares_ +
                                  "\n  usershare max shares = 10\n  usershare owner only = no\n");
  }

  // What `net usershare info VELSHARE$` says, with the real net.
  std::string info() {
    std::string out;
    qx::velshare::run_program(kRealNet, {"usershare", "info", "VELSHARE$"}, &out);
    return out;
  }
  std::string definition(const std::string& path) {
    return "[VELSHARE$]\npath=" + path + "\ncomment=QX-Velmar PLXEM share\nusershare_acl=S-1-1-0:R,\nguest_ok=n\n\n";
  }

  qxtest::TempDir dir_;
  std::string shares_ = dir_.file("usershares");
  std::string installed_ = dir_.file("qx data");
  std::string conf_ = dir_.file("smb.conf");
  qxtest::ScopedEnv conf_env_{"SMB_CONF_PATH", conf_.c_str()};
  qxtest::ScopedEnv net_{"QX_NET_PROGRAM", nullptr};
  qxtest::ScopedEnv no_logicals_{"QX_LOGICALS_FILE", nullptr};
  qxtest::ScopedEnv global_{"QXIGLBL0000", installed_.c_str()};
};

// Where no share exists yet, it is made (net's "info" answers 0 for a share
// that is not there, so it cannot tell).
TEST_F(VelShare, AShareThatDoesNotExistYetIsMade) {
  ASSERT_EQ(info(), "");
  EXPECT_EQ(CreateVelShare(), 1);
  EXPECT_EQ(info(), definition(installed_));
}

TEST_F(VelShare, AnExistingShareIsReplaced) {
  ASSERT_EQ(CreateVelShare(), 1);
  std::string elsewhere = dir_.file("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  qxtest::ScopedEnv global("QXIGLBL0000", elsewhere.c_str());
  EXPECT_EQ(CreateVelShare(), 1);
  EXPECT_EQ(info(), definition(elsewhere));
}

// A definition net refuses (here: a directory that is not there) leaves the
// share that was there as it was.
TEST_F(VelShare, ARefusedDefinitionLeavesTheOldShare) {
  ASSERT_EQ(CreateVelShare(), 1);
  qxtest::ScopedEnv global("QXIGLBL0000", dir_.file("missing").c_str());
  EXPECT_EQ(CreateVelShare(), 0);
  EXPECT_EQ(info(), definition(installed_));
}

// The directory travels as one argument: no shell ever reads it.
TEST_F(VelShare, ShellCharactersStayInTheirArgument) {
  std::string odd = dir_.file("$(touch x);`id` *");
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  qxtest::ScopedEnv global("QXIGLBL0000", odd.c_str());
  EXPECT_EQ(CreateVelShare(), 1);
  EXPECT_EQ(info(), definition(odd));
}

TEST_F(VelShare, NoUserSharesOrNoSambaGivesZero) {
  qxtest::write_file(conf_, "[global]\n  usershare path = " + dir_.file("not-there") + "\n");
  EXPECT_EQ(CreateVelShare(), 0);
  qxtest::ScopedEnv missing("QX_NET_PROGRAM", dir_.file("no-such-net").c_str());
  EXPECT_EQ(CreateVelShare(), 0);
}

TEST(VelShareList, NamesAreComparedIgnoringCase) {
  EXPECT_TRUE(qx::velshare::listed("OTHER\nvelshare$\n", "VELSHARE$"));
  EXPECT_TRUE(qx::velshare::listed("VELSHARE$", "VELSHARE$"));
  EXPECT_FALSE(qx::velshare::listed("VELSHARE$X\nXVELSHARE$\n", "VELSHARE$"));
  EXPECT_FALSE(qx::velshare::listed("", "VELSHARE$"));
}

// A stand-in that records its arguments and lists no share; it stands in
// for what the real net cannot show.
constexpr const char* kStandIn = R"(#!/bin/sh
for a in "$@"; do printf '[%s]' "$a"; done >> "$NET_LOG"
echo >> "$NET_LOG"
[ -n "$NET_HANG" ] && exec sleep 1000
exit 0
)";

class VelShareStandIn : public ::testing::Test {
 protected:
  VelShareStandIn() {
    qxtest::write_file(program_, kStandIn);
    ::chmod(program_.c_str(), 0755);
  }
  std::string calls() { return ::access(log_.c_str(), F_OK) == 0 ? qxtest::read_file(log_) : ""; }

  qxtest::TempDir dir_;
  std::string program_ = dir_.file("net");
  std::string log_ = dir_.file("log");
  qxtest::ScopedEnv net_{"QX_NET_PROGRAM", program_.c_str()};
  qxtest::ScopedEnv log_env_{"NET_LOG", log_.c_str()};
  qxtest::ScopedEnv no_logicals_{"QX_LOGICALS_FILE", nullptr};
  qxtest::ScopedEnv global_{"QXIGLBL0000", "/opt/qx data"};
};

TEST_F(VelShareStandIn, ListThenAddNeverDelete) {
  EXPECT_EQ(CreateVelShare(), 1);
  EXPECT_EQ(calls(),
            "[usershare][list]\n"
            "[usershare][add][VELSHARE$][/opt/qx data][QX-Velmar PLXEM share][S-1-1-0:R][guest_ok=n]\n");
}

// Nothing runs for a directory that is not absolute or holds a line break:
// net writes the path into a line of the share's definition, so a newline
// would add lines of the caller's choosing (a "guest_ok=y").
TEST_F(VelShareStandIn, NothingRunsForADirectoryThatCannotBeShared) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir", "-rf", "/opt/qx\nguest_ok=y",
                            "/opt/qx\rguest_ok=y"}) {
    SCOPED_TRACE(value ? value : "(not defined)");
    qxtest::ScopedEnv global("QXIGLBL0000", value);
    EXPECT_EQ(CreateVelShare(), 0);
    EXPECT_EQ(calls(), "");
  }
}

// A relative program would be found in whatever directory the caller is in.
TEST_F(VelShareStandIn, ARelativeNetProgramIsRefused) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  for (const char* relative : {"net", "./net"}) {
    SCOPED_TRACE(relative);
    qxtest::ScopedEnv net("QX_NET_PROGRAM", relative);
    EXPECT_EQ(CreateVelShare(), 0);
  }
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(calls(), "");
}

// A net that never ends is killed after the bound, and counts as a failure.
TEST_F(VelShareStandIn, ANetThatNeverEndsIsGivenUpOn) {
  qxtest::ScopedEnv hang("NET_HANG", "1");
  EXPECT_EQ(qx::velshare::run_program(program_, {"usershare", "list"}, nullptr, 1), -1);
  std::string out = "x";
  EXPECT_EQ(qx::velshare::run_program(program_, {"usershare", "list"}, &out, 1), -1);
  EXPECT_EQ(out, "");
}

}  // namespace
