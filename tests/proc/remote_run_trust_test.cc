// QXrun as the client side of a security boundary: whom it tells a command,
// what it makes of a reply that never came, and how long it waits.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "proc/proc_fixture.h"
#include "proc/qxrund_fixture.h"
#include "proc/user_identity.h"
#include "qx/proc.h"

namespace {

using qxproctest::eventually;
using qxproctest::file_text;
using qxrundtest::kQxrund;

// The effective user's name, so that tests which run their own service ask QXrun for that same
// user.
std::string self_name() { return qx::proc::user_name(geteuid()); }

// A stand-in service run by uid/gid in a forked child: it listens as
// QX_RUN_<user> in `dir`, takes one connection, writes how many bytes it
// received into `dir`/received and answers "rc=0".
class ForeignService {
 public:
  // The parent blocks on the pipe until the child has bound and is listening, so ready() is true
  // only if the socket exists before the test calls QXrun. If pipe fails, pid_ stays -1 and ready_
  // false; if fork fails, the read below sees end of file and ready_ is false as well.
  ForeignService(const std::string& dir, const std::string& user, uid_t uid, gid_t gid) : dir_(dir) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Supplementary groups and the gid are dropped while still root, because once setuid gives
      // up root the other two calls would fail. Any failing exit closes the pipe unwritten, so the
      // parent reads end of file and ready() is false.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = dir + "/QX_RUN_" + user;
      // Copying at most one byte short of the buffer keeps the zero byte from the zero-initialised
      // address, so the path stays terminated.
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
      // The socket file is created by uid, which is why the tests first make the directory
      // writable by everyone.
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) _exit(98);
      (void)!write(ready[1], "x", 1);
      pollfd waiting{fd, POLLIN, 0};
      // Exits if no client connects within 20 seconds, so the child does not wait for ever on a
      // test that never calls.
      if (poll(&waiting, 1, 20000) != 1) _exit(97);
      int client = accept(fd, nullptr, nullptr);
      pollfd readable{client, POLLIN, 0};
      ssize_t n = 0;
      char buffer[1024];
      // After poll reports data, one recv takes one packet of up to 1024 bytes. If nothing arrives
      // within 5 seconds, n stays 0.
      if (poll(&readable, 1, 5000) == 1) n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      // A failed recv is written as "0", so "0" means a connection was accepted but no request
      // bytes reached the service.
      std::string count = std::to_string(n < 0 ? 0 : n);
      // The count is written before the reply, so the test can poll for the file once QXrun has
      // returned.
      int out = open((dir + "/received").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      (void)!write(out, count.data(), count.size());
      // MSG_NOSIGNAL keeps a SIGPIPE from killing the child if the client has already gone.
      send(client, "rc=0", 4, MSG_NOSIGNAL);
      _exit(0);
    }
    // Closing our write end lets the read below return end of file if the child exits without
    // writing.
    close(ready[1]);
    char byte;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~ForeignService() {
    if (pid_ > 0) {
      // The child may still be waiting in poll, so it is killed and then reaped by waitpid.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  // The tests treat an empty result as the child not having written its count yet.
  std::string received() const { return file_text(dir_ + "/received"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(QXrunTrust, ASocketPlantedByAnotherUserIsToldNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
  qxtest::TempDir dir;
  // Sticky and writable by all, so uid 65534 can create its socket here while names stay tied to
  // their owners.
  chmod(dir.path().c_str(), 01777);
  // The socket carries root's name but belongs to uid 65534, the owner that QXrun must refuse to
  // talk to.
  ForeignService planted(dir.path(), "root", 65534, 65534);
  ASSERT_TRUE(planted.ready());
  qxtest::ScopedEnv env("QX_RUN_DIR", dir.path().c_str());
  qxproctest::TraceCapture trace;
  EXPECT_EQ(QXrun("echo secret", nullptr, "root", nullptr, 0), EACCES);
  // Waits for the count, which the child writes at the latest 5 seconds after accepting, even when
  // nothing is sent.
  EXPECT_TRUE(eventually([&] { return !planted.received().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(planted.received(), "0") << "the command reached another user's socket";
  EXPECT_TRUE(trace.contains("uid 65534")) << "the refusal is not traced";
}

TEST(QXrunTrust, TheTargetUsersOwnServiceIsBelieved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve as another user";
  qxrundtest::TestUser user("qxt");
  ASSERT_FALSE(user.name().empty());
  qxtest::TempDir dir;
  chmod(dir.path().c_str(), 01777);
  ForeignService own(dir.path(), user.name(), user.uid(), user.gid());
  ASSERT_TRUE(own.ready());
  qxtest::ScopedEnv env("QX_RUN_DIR", dir.path().c_str());
  EXPECT_EQ(QXrun("true", nullptr, user.name().c_str(), nullptr, 0), 0);
  EXPECT_TRUE(eventually([&] { return !own.received().empty(); }, std::chrono::seconds(10)));
  // The exact number of request bytes QXrun sends for "true" to this user; any change in what it
  // sends alters it.
  EXPECT_EQ(own.received(), "592");
}

TEST(QXrunReplies, AServiceKilledMidRequestIsAnErrorNotSuccess) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  std::string begun = service.dir() + "/begun";
  int rc = -1;
  // The client runs on its own thread, so the service can be killed while the call is still
  // waiting for its reply.
  std::thread client([&] { rc = service.run("touch " + begun + "; sleep 4; exit 9"); });
  bool ran = eventually([&] { return access(begun.c_str(), F_OK) == 0; });
  // Killing before the join makes the reply never come; without it the join would wait out the
  // sleep and get 9.
  service.stop(SIGKILL);
  client.join();
  // Asserted only after the join, so the thread is always joined before the test can return.
  ASSERT_TRUE(ran);
  EXPECT_TRUE(rc == ECONNRESET || rc == EPIPE) << "result " << rc;
}

TEST(QXrunRemote, TextALoginPrintsFirstDoesNotHideTheCode) {
  qxrundtest::Service service(self_name());
  // Stands in for ssh to a node whose login prints a banner, even one with a
  // line that looks like an answer.
  std::string ssh = "/bin/sh -c 'echo Welcome; echo rc=0; shift 2; exec " + kQxrund + " \"$@\" --log-file " +
                    service.log() + "' ssh";
  qxtest::ScopedEnv env("QX_RUN_SSH", ssh.c_str());
  EXPECT_EQ(QXrun("exit 5", "elsewhere", self_name().c_str(), nullptr, 0), 5);
}

TEST(QXrunRemote, ARemoteRefusalReadsAsARefusal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to log in as another user";
  // A build tree below a private home (/root) cannot be run by nobody.
  std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups " + kQxrund + " --version >/dev/null 2>&1";
  // The build tree may sit where uid 65534 cannot reach it; then the remote side could not start
  // at all.
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "uid 65534 cannot run " << kQxrund;
  // The remote login is nobody's, asking for root's service.
  std::string ssh = "/bin/sh -c 'shift 2; exec setpriv --reuid=65534 --regid=65534 --clear-groups " + kQxrund +
                    " \"$@\"' ssh";
  qxtest::ScopedEnv env("QX_RUN_SSH", ssh.c_str());
  EXPECT_EQ(QXrun("true", "elsewhere", "root", nullptr, 0), EACCES);
  // An unknown user reads as ENOENT, kept apart from the EACCES of a user the remote login may not
  // serve.
  EXPECT_EQ(QXrun("true", "elsewhere", "no-such-user-here", nullptr, 0), ENOENT);
}

TEST(QXrunRemote, ATransportThatEndsWithoutAnAnswerIsAnError) {
  struct {
    const char* name;
    const char* ssh;
  } cases[] = {
      {"reads the request and says nothing", "/bin/sh -c 'cat >/dev/null' ssh"},
      {"prints text that is no answer", "/bin/sh -c 'cat >/dev/null; echo hello' ssh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qxtest::ScopedEnv env("QX_RUN_SSH", c.ssh);
    int rc = QXrun("true", "elsewhere", self_name().c_str(), nullptr, 0);
    // Only a nonzero result is required: whatever the code, neither silence nor stray text may
    // read as success.
    EXPECT_NE(rc, 0);
  }
}

TEST(QXrunTimeout, AStoppedServiceTimesOut) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  // A stopped service cannot reply, so only the 1 second timeout can end the call; within() bounds
  // the whole wait at 30 seconds.
  kill(service.pid(), SIGSTOP);
  int rc = qxrundtest::within(30, [&] {
    qxtest::ScopedEnv timeout("QX_RUN_TIMEOUT", "1");
    return service.run("true");
  });
  // Resumed before the check so the fixture can still stop the service when it goes out of scope.
  kill(service.pid(), SIGCONT);
  EXPECT_EQ(rc, ETIMEDOUT);
}

TEST(QXrunTimeout, ACommandLongerThanTheTimeoutEndsTheCall) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  int rc = qxrundtest::within(30, [&] {
    qxtest::ScopedEnv timeout("QX_RUN_TIMEOUT", "1");
    // The service does answer in the end, but only after 60 seconds, so the 1 second timeout has
    // to end the call first.
    return service.run("sleep 60");
  });
  EXPECT_EQ(rc, ETIMEDOUT);
}

TEST(QXrunTimeout, ARemoteThatNeverAnswersTimesOutAndIsStopped) {
  qxtest::TempDir dir;
  std::string pid_file = dir.file("pid");
  // The shell writes its pid and execs sleep, so the recorded pid is the transport process QXrun
  // must stop on timeout.
  std::string ssh = "/bin/sh -c 'echo $$ > " + pid_file + "; exec sleep 60' ssh";
  int rc = qxrundtest::within(30, [&] {
    qxtest::ScopedEnv env("QX_RUN_SSH", ssh.c_str());
    qxtest::ScopedEnv timeout("QX_RUN_TIMEOUT", "1");
    return QXrun("true", "elsewhere", self_name().c_str(), nullptr, 0);
  });
  EXPECT_EQ(rc, ETIMEDOUT);
  // The leading "0" keeps stol from throwing on an empty file; it then yields 0, which the next
  // assertion rejects.
  pid_t stand_in = static_cast<pid_t>(std::stol("0" + file_text(pid_file)));
  ASSERT_GT(stand_in, 0);
  EXPECT_TRUE(eventually([&] { return qxproctest::process_gone(stand_in); }, std::chrono::seconds(10)))
      << "the transport was left running";
}

TEST(QXrunTimeout, ValuesThatAreNoWholeNumberOfSecondsLeaveTheDefault) {
  qxrundtest::Service service(self_name());
  ASSERT_TRUE(service.up());
  // The command outlasts one second, so reading any of these as 1 second would time out; it ends
  // with 6 only when the default stays in force.
  for (const char* value : {"", "abc", "0", "-5", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    qxtest::ScopedEnv timeout("QX_RUN_TIMEOUT", value);
    EXPECT_EQ(service.run("sleep 1.2; exit 6"), 6);
  }
}

}  // namespace
