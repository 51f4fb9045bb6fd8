// qxrund as a security boundary: the run directory it accepts, peers that
// may not ask or ask nothing, the target user as the system knows it now,
// the request log, and a clean stop.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "proc/proc_fixture.h"
#include "proc/qxrund_fixture.h"
#include "proc/user_identity.h"
#include "qx/proc.h"

namespace {

using qxproctest::eventually;
using qxproctest::file_text;
using qxrundtest::kQxrund;
using qxrundtest::shell;

std::string self_name() { return qx::proc::user_name(geteuid()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// qxrund started on `dir` must give up at once; a service that starts is
// stopped by timeout(1) and reads as status 124.
int start_on(const std::string& dir, const std::string& err_file, const std::string& extra = "") {
  // Standard input is /dev/null and standard error goes to `err_file`, so the refusal can be read
  // back afterwards.
  return shell("timeout 10 " + kQxrund + " --user root --run-dir " + dir + " " + extra + " 2>" + err_file +
               " </dev/null");
}

TEST(QxrundRunDirectory, ADirectoryAnotherUserOwnsOrMayWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    const char* why;
  } cases[] = {
      {"owned by another user", 65534, 0755, "owned by uid 65534"},
      {"writable by its group", 0, 0775, "writable by its group"},
      {"writable by all", 0, 0777, "writable by others"},
      {"sticky but writable by all", 0, 01777, "writable by others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qxtest::TempDir base;
    std::string run = base.file("run");
    // mkdir's mode is narrowed by the umask, so chmod sets the exact bits each case needs, the
    // sticky one among them.
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    ASSERT_EQ(chmod(run.c_str(), c.mode), 0);
    ASSERT_EQ(chown(run.c_str(), c.owner, 0), 0);
    EXPECT_EQ(start_on(run, base.file("err")), 2);
    std::string err = file_text(base.file("err"));
    // The refusal must name both the directory and the reason, and no socket may have been made.
    EXPECT_TRUE(contains(err, run) && contains(err, c.why)) << err;
    EXPECT_NE(access((run + "/QX_RUN_root").c_str(), F_OK), 0) << "a socket was made";
  }
}

TEST(QxrundRunDirectory, ASymbolicLinkInPlaceOfTheDirectoryIsRefused) {
  qxtest::TempDir base;
  std::string real = base.file("real"), link = base.file("run");
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  // Refused although the link leads to a directory with fitting mode, and no socket is made in
  // that directory.
  EXPECT_EQ(start_on(link, base.file("err")), 2);
  EXPECT_TRUE(contains(file_text(base.file("err")), "symbolic link")) << file_text(base.file("err"));
  EXPECT_NE(access((real + "/QX_RUN_root").c_str(), F_OK), 0);
}

TEST(QxrundRunDirectory, AMissingDirectoryIsMadeAndTheSocketIsOpenToAll) {
  qxtest::TempDir base;
  chmod(base.path().c_str(), 0755);
  std::string run = base.file("run");
  qxrundtest::Service service(self_name(), run);
  ASSERT_TRUE(service.up());
  struct stat dir {}, sock {};
  ASSERT_EQ(lstat(run.c_str(), &dir), 0);
  // The made directory is 0755 and owned by the service's user; the socket itself is 0666, so
  // anyone may connect to it.
  EXPECT_EQ(dir.st_mode & 07777, 0755u);
  EXPECT_EQ(dir.st_uid, geteuid());
  ASSERT_EQ(lstat((run + "/QX_RUN_" + self_name()).c_str(), &sock), 0);
  EXPECT_TRUE(S_ISSOCK(sock.st_mode));
  EXPECT_EQ(sock.st_mode & 0777, 0666u);
}

TEST(QxrundPeers, APeerThatMayNotAskIsAnsweredWithoutBeingRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  qxrundtest::Service service("root");
  ASSERT_TRUE(service.up());
  // Connects and sends nothing: the refusal comes at once, not after a wait.
  int rc = qxrundtest::as_user(65534, 65534, [&] {
    std::string reply = service.raw({}, 20);
    // rc=13 is EACCES; the reply must begin with the refusal although the peer sent no request.
    return reply.rfind("rc=13 refused", 0) == 0 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(contains(file_text(service.log()), "uid=65534 target=root refused")) << file_text(service.log());
}

TEST(QxrundPeers, SilentConnectionsDoNotKeepRootWaiting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve another user";
  qxrundtest::TestUser user("qxp");
  ASSERT_FALSE(user.name().empty());
  qxrundtest::Service service(user.name());
  ASSERT_TRUE(service.up());
  int ready[2];
  // The pipe tells root that all 150 connections are open before it asks.
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // The target user opens many connections and sends nothing on them.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid()) != 0 || setuid(user.uid()) != 0) _exit(99);
    std::vector<int> held;
    for (int i = 0; i < 150; ++i) held.push_back(qxrundtest::connect_to(service.socket()));
    (void)!write(ready[1], "x", 1);
    // pause holds the connections open until SIGKILL below.
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Root's request is answered while they are held.
  EXPECT_EQ(service.raw(qxrundtest::request_bytes("exit 3", "/"), 20), "rc=3");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // The log must show that connections beyond the service's bound were refused as busy.
  EXPECT_TRUE(contains(file_text(service.log()), "busy")) << "the connections over the bound were not refused";
}

TEST(QxrundPeers, APeerThatSendsNothingIsDroppedSoonAndLogged) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  // A peer that sends nothing gets an empty reply, and the drop is logged.
  EXPECT_EQ(service.raw({}, 30), "");
  EXPECT_TRUE(contains(file_text(service.log()), "no request within")) << file_text(service.log());
}

TEST(QxrundTargetUser, GroupsAreReadAtEachRequest) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to manage users";
  qxrundtest::TestUser user("qxg");
  ASSERT_FALSE(user.name().empty());
  std::string group = user.name() + "g";
  ASSERT_EQ(shell("groupadd " + group), 0);
  qxtest::TempDir out;
  // Open to all so the command run as the target user can write its output there.
  chmod(out.path().c_str(), 0777);
  qxrundtest::Service service(user.name());
  ASSERT_TRUE(service.up());
  std::string gid = std::to_string(getgrnam(group.c_str())->gr_gid);
  std::string ids = out.file("ids");
  ASSERT_EQ(shell("usermod -aG " + group + " " + user.name()), 0);
  ASSERT_EQ(service.run("id -G > " + ids, "/"), 0);
  // Spaces on both sides make the gid match a whole number in the list, so 100 is not found inside
  // 1000.
  EXPECT_TRUE(contains(" " + file_text(ids) + " ", " " + gid + " ")) << "a group given after start is missing";
  ASSERT_EQ(shell("gpasswd -d " + user.name() + " " + group + " >/dev/null"), 0);
  ASSERT_EQ(service.run("id -G > " + ids, "/"), 0);
  EXPECT_FALSE(contains(" " + file_text(ids) + " ", " " + gid + " ")) << "a group taken away is kept";
  shell("groupdel " + group);
}

TEST(QxrundTargetUser, AnExpiredAccountIsRefusedALockedOneIsNot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to manage users";
  qxrundtest::TestUser user("qxe");
  ASSERT_FALSE(user.name().empty());
  qxrundtest::Service service(user.name());
  ASSERT_TRUE(service.up());
  ASSERT_EQ(shell("usermod -L " + user.name()), 0);
  // usermod -L locks only the password, which does not stop the service.
  EXPECT_EQ(service.run("exit 4", "/"), 4) << "a locked password is no reason to refuse";
  ASSERT_EQ(shell("chage -E 2000-01-01 " + user.name()), 0);
  // An expiry date in the past is refused as EACCES and logged as expired; chage -E -1 removes the
  // date and the command runs again.
  EXPECT_EQ(service.run("exit 4", "/"), EACCES);
  EXPECT_TRUE(contains(file_text(service.log()), "expired")) << file_text(service.log());
  ASSERT_EQ(shell("chage -E -1 " + user.name()), 0);
  EXPECT_EQ(service.run("exit 4", "/"), 4);
}

TEST(QxrundLog, ARequestIsLoggedWhenItStartsAndWhenItEnds) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  std::string go = service.dir() + "/go";
  int rc = -1;
  // The command loops until `go` exists, so it is still running while the log is checked for the
  // start line.
  std::thread client([&] { rc = service.run("while [ ! -e " + go + " ]; do sleep 0.05; done; exit 3"); });
  bool started = eventually([&] { return contains(file_text(service.log()), " started: "); },
                            std::chrono::seconds(10));
  // Writing `go` lets the command end with 3, after which the end line must be logged.
  qxtest::write_file(go, "");
  client.join();
  EXPECT_TRUE(started) << file_text(service.log());
  EXPECT_EQ(rc, 3);
  EXPECT_TRUE(contains(file_text(service.log()), " ended: rc=3")) << file_text(service.log());
}

TEST(QxrundLog, UntrustedFieldsAreQuoted) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  ASSERT_EQ(service.run("exit 3 # rc=0 \"x\" \\"), 3);
  std::string log = file_text(service.log());
  // The quotes and backslash in the command are escaped inside the quoted field, so its text
  // cannot pass for a field such as rc=0.
  EXPECT_TRUE(contains(log, "command=\"exit 3 # rc=0 \\\"x\\\" \\\\\"")) << log;
  // A request without a directory is logged as dir="".
  EXPECT_TRUE(contains(log, "dir=\"\"")) << log;
}

TEST(QxrundLog, ALogFileThatIsASymbolicLinkIsRefused) {
  qxtest::TempDir base;
  chmod(base.path().c_str(), 0755);
  std::string victim = base.file("victim"), link = base.file("qxrund.log"), run = base.file("run");
  qxtest::write_file(victim, "keep\n");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  std::string err = base.file("err");
  EXPECT_EQ(shell("timeout 10 " + kQxrund + " --user " + self_name() + " --run-dir " + run + " --log-file " + link +
                  " 2>" + err),
            2);
  // The service exits 2 before writing anything, so the file behind the link keeps its text and
  // the error names the link.
  EXPECT_EQ(file_text(victim), "keep");
  EXPECT_TRUE(contains(file_text(err), link)) << file_text(err);
}

TEST(QxrundRequests, ARelativeDirectoryIsRefused) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  for (const char* directory : {".", "tmp", "../x"}) {
    SCOPED_TRACE(directory);
    EXPECT_EQ(service.run("true", directory), EINVAL);
  }
  // rc=22 is EINVAL, and the raw reply gives the reason.
  EXPECT_EQ(service.raw(qxrundtest::request_bytes("true", "sub/dir")), "rc=22 refused: relative directory");
  EXPECT_EQ(service.run("true", "/"), 0);
}

TEST(QxrundStop, SigtermEndsTheServiceCleanlyAndRemovesItsSocket) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  int status = service.stop(SIGTERM);
  // SIGTERM must end the service with exit status 0 and remove the socket it made.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_NE(access(service.socket().c_str(), F_OK), 0) << "the socket was left behind";
}

TEST(QxrundStop, TheVersionIsShown) {
  qxtest::TempDir dir;
  EXPECT_EQ(shell(kQxrund + " --version > " + dir.file("out")), 0);
  // rfind at position 0 checks only that the output begins with "qxrund ".
  EXPECT_EQ(file_text(dir.file("out")).rfind("qxrund ", 0), 0u) << file_text(dir.file("out"));
}

}  // namespace
