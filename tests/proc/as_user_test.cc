// NewProcessAsUser: the child runs with the user's uid, gid and groups; a
// caller without the privilege to switch gets EPERM and nothing runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "proc/proc_fixture.h"
#include "qx/proc.h"

namespace {

// The test expects a child run as this uid to report 65534 as its uid, its gid and every group.
constexpr uintptr_t kNobody = 65534;

class AsUser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switching user needs root, so the tests skip otherwise. The directory is opened to all users
    // so that the switched child can write in it.
    if (geteuid() != 0) GTEST_SKIP() << "switching user needs root";
    chmod(dir_.path().c_str(), 0777);
  }
  // Runs the line as uid in no given directory, waiting forever unless another wait is passed.
  int run_as(uintptr_t uid, const std::string& line, uint32_t wait = QX_WAIT_FOREVER) {
    return NewProcessAsUser(uid, 0, line.c_str(), nullptr, nullptr, wait, nullptr, nullptr, 0);
  }
  qxtest::TempDir dir_;
};

TEST_F(AsUser, ChildRunsWithTheUsersIds) {
  std::string out = dir_.file("ids");
  ASSERT_EQ(run_as(kNobody, "sh -c 'id -u > " + out + "; id -g >> " + out + "; id -G >> " + out + "'"), 0);
  EXPECT_EQ(qxproctest::file_text(out), "65534\n65534\n65534");
}

TEST_F(AsUser, DirectoryIsEnteredAsTheUser) {
  // A directory only root may enter: the switched child cannot.
  std::string closed = dir_.file("closed");
  // A mode 0700 directory made under root: the child, already switched, gets EACCES when entering
  // it.
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  EXPECT_EQ(NewProcessAsUser(kNobody, 0, "/bin/true", closed.c_str(), nullptr, QX_WAIT_FOREVER, nullptr, nullptr, 0),
            EACCES);
}

TEST_F(AsUser, ExitCodesAndTimeOutsAsForNewProcess) {
  EXPECT_EQ(run_as(kNobody, "sh -c 'exit 6'"), 6);
  EXPECT_EQ(run_as(kNobody, "/no/such/program"), ENOENT);
  // A wait of 1 against a three-second sleep ends in QX_WAIT_TIMEOUT.
  EXPECT_EQ(run_as(kNobody, "sleep 3", 1), QX_WAIT_TIMEOUT);
  // A uid that belongs to no user gives EINVAL.
  EXPECT_EQ(run_as(0xFFFFFFF0u, "/bin/true"), EINVAL) << "no such user";
}

TEST_F(AsUser, WithoutPrivilegeTheResultIsEpermAndNothingRuns) {
  std::string marker = dir_.file("ran");
  // as_nobody runs the call without the privilege to switch, so asking for uid 0 gives EPERM and
  // the touch never runs.
  int rc = qxproctest::as_nobody([&] {
    return NewProcessAsUser(0, 0, ("sh -c 'touch " + marker + "'").c_str(), nullptr, nullptr, QX_WAIT_FOREVER,
                            nullptr, nullptr, 0);
  });
  EXPECT_EQ(rc, EPERM);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command ran";
}

TEST_F(AsUser, OwnUidNeedsNoSwitch) {
  std::string out = dir_.file("self");
  // Asking for the uid the caller already holds succeeds without privilege.
  int rc = qxproctest::as_nobody([&] {
    return NewProcessAsUser(kNobody, 0, ("sh -c 'id -u > " + out + "'").c_str(), nullptr, nullptr, QX_WAIT_FOREVER,
                            nullptr, nullptr, 0);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(qxproctest::file_text(out), "65534");
}

}  // namespace
