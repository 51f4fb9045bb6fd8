// The remote-run service qxrund, started from the build in a run directory of
// its own: round trips, who may ask, bad requests, many clients at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "proc/proc_fixture.h"
#include "proc/run_request.h"
#include "proc/user_identity.h"
#include "qx/proc.h"

extern char** environ;

namespace {

using qxproctest::eventually;
using qxproctest::file_text;

const std::string kQxrund = std::string(QX_TEST_BINARY_DIR) + "/services/qxrund/qxrund";

// One qxrund for `user`, logging to a file, stopped at the end.
class Qxrund {
 public:
  // With log_to_file false no --log-file is passed at all.
  explicit Qxrund(const std::string& user, bool log_to_file = true) : user_(user) {
    chmod(dir_.path().c_str(), 0755);  // others must reach the socket to be refused by the service
    std::vector<std::string> args = {kQxrund, "--user", user, "--run-dir", dir_.path()};
    if (log_to_file) args.insert(args.end(), {"--log-file", log()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, kQxrund.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // A daemon that never creates its socket is reported, but the object is still built and the
    // test fails later at its first request.
    EXPECT_TRUE(eventually([&] { return access(socket().c_str(), F_OK) == 0; })) << "qxrund did not come up";
  }
  ~Qxrund() {
    if (pid_ <= 0) return;  // kill(-1) would signal every process
    kill(pid_, SIGTERM);
    // Reaped here, before dir_ is destroyed, because member destructors run after this body.
    waitpid(pid_, nullptr, 0);
  }
  std::string socket() const { return dir_.file("QX_RUN_" + user_); }
  std::string log() const { return dir_.file("qxrund.log"); }
  const std::string& dir() const { return dir_.path(); }
  // WNOHANG returns 0 only while the child is alive and not yet reaped.
  bool running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  int run(const std::string& command, const char* directory = nullptr) const {
    qxtest::ScopedEnv env("QX_RUN_DIR", dir_.path().c_str());
    return QXrun(command.c_str(), nullptr, user_.c_str(), directory, 0);
  }

  // Sends raw bytes as one message and returns the reply text.
  std::string raw(const std::vector<unsigned char>& bytes) const {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return "connect failed";
    }
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    char reply[600] = {};
    // Blocks until the daemon replies or closes; a close without a reply gives "".
    ssize_t n = recv(fd, reply, sizeof reply - 1, 0);
    close(fd);
    return n > 0 ? std::string(reply, static_cast<size_t>(n)) : "";
  }

 private:
  qxtest::TempDir dir_;
  std::string user_;
  pid_t pid_ = -1;
};

// Serving the effective user lets the tests that need no root run as anyone.
std::string self_name() { return qx::proc::user_name(geteuid()); }

std::vector<unsigned char> request_bytes(const std::string& command) {
  qx::proc::RunRequest request;
  request.command = command;
  std::vector<unsigned char> bytes(QX_RUN_REQUEST_SIZE);
  qx::proc::encode_run_request(request, *reinterpret_cast<unsigned char(*)[QX_RUN_REQUEST_SIZE]>(bytes.data()));
  return bytes;
}

TEST(Qxrund, RoundTripReturnsTheCommandsCode) {
  Qxrund service(self_name());
  EXPECT_EQ(service.run("exit 7"), 7);
  EXPECT_EQ(service.run("   true"), 0);
  // A command killed by SIGKILL is reported as 128 + 9 = 137.
  EXPECT_EQ(service.run("kill -9 $$"), 128 + SIGKILL);
  // "-i" must reach the shell as a command: it fails as an unknown command, its error is silenced,
  // and exit 9 still runs.
  EXPECT_EQ(service.run("-i 2>/dev/null; exit 9"), 9) << "a command, never options of the shell";
  std::string log = file_text(service.log());
  EXPECT_NE(log.find("target=" + self_name() + " source="), std::string::npos) << log;
  EXPECT_NE(log.find(" dir=\"\" command=\"exit 7\""), std::string::npos) << log;
  EXPECT_NE(log.find(" ended: rc=7"), std::string::npos) << log;
  EXPECT_NE(log.find("peer pid="), std::string::npos);
}

TEST(Qxrund, CommandRunsInTheDirectoryWithACleanEnvironment) {
  Qxrund service(self_name());
  // Set in the client's environment only; the command's environment must not carry it.
  qxtest::ScopedEnv secret("QX_PROC_SECRET", "leak");
  std::string out = service.dir() + "/env";
  ASSERT_EQ(service.run("pwd > " + out + "; env | sort >> " + out, "/tmp"), 0);
  std::string text = file_text(out);
  // pwd comes first in the file, so its first five bytes are the working directory and its
  // newline.
  EXPECT_EQ(text.substr(0, 5), "/tmp\n");
  EXPECT_EQ(text.find("QX_PROC_SECRET"), std::string::npos) << text;
  for (const char* name : {"HOME=", "LOGNAME=", "PATH=", "SHELL=", "USER="}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  // A missing directory comes back as ENOENT in place of the command's code.
  EXPECT_EQ(service.run("true", "/no/such/dir"), ENOENT);
}

TEST(Qxrund, PeerNeitherRootNorTheTargetIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try as another user";
  Qxrund service("root");
  std::string marker = service.dir() + "/ran";
  // Run as uid 65534 against a root service: refused with EACCES, the marker is never made, and
  // the refusal is logged with the peer's uid.
  int rc = qxproctest::as_nobody([&] { return service.run("touch " + marker); });
  EXPECT_EQ(rc, EACCES);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command ran";
  EXPECT_NE(file_text(service.log()).find("uid=65534 target=root refused"), std::string::npos);
  EXPECT_EQ(service.run("exit 2"), 2) << "root may still ask";
}

TEST(Qxrund, CommandRunsAsTheTargetUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve another user";
  Qxrund service("nobody");
  qxtest::TempDir open_to_all;  // the run directory is not writable by the target
  // Open to all so the command, running as nobody, can write its output there.
  chmod(open_to_all.path().c_str(), 0777);
  std::string out = open_to_all.file("id");
  EXPECT_EQ(service.run("id -u > " + out + "; id -G >> " + out, "/"), 0);
  // One uid and a single group of 65534: the command runs with nobody's ids and no other groups.
  EXPECT_EQ(file_text(out), "65534\n65534");
  // The target user asks for itself.
  EXPECT_EQ(qxproctest::as_nobody([&] { return service.run("exit 5", "/"); }), 5);
}

TEST(Qxrund, MalformedRequestsAreRefusedAndTheServiceGoesOn) {
  Qxrund service(self_name());
  std::vector<unsigned char> good = request_bytes("exit 4");
  std::vector<unsigned char> short_one(good.begin(), good.begin() + 100);
  std::vector<unsigned char> oversized = good;
  oversized.resize(4096, 'x');
  std::vector<unsigned char> bad_magic = good;
  bad_magic[0] ^= 0xFF;
  std::vector<unsigned char> unterminated = good;
  // Fills the whole command field, offsets 333 to 591, so no terminating NUL is left.
  std::memset(unterminated.data() + 333, 'c', 259);
  struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {{"short", short_one},
               {"oversized", oversized},
               {"one byte more", std::vector<unsigned char>(593, 0)},
               {"bad magic", bad_magic},
               {"unterminated command", unterminated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every malformed case gets the same reply, code 22 being EINVAL on Linux.
    EXPECT_EQ(service.raw(c.bytes), "rc=22 refused: malformed request");
    // Checked after each case, so one bad request must not end the daemon.
    ASSERT_TRUE(service.running());
  }
  // A well-formed request after all the bad ones still runs; its reply is just "rc=" and the code.
  EXPECT_EQ(service.raw(good), "rc=4");
  EXPECT_EQ(service.run("exit 1"), 1);
}

TEST(Qxrund, ManyClientsAtOnceAllGetTheirAnswers) {
  Qxrund service(self_name());
  constexpr int kClients = 50;
  std::vector<int> results(kClients, -1);
  std::vector<std::thread> clients;
  // Set once before any thread starts, since the environment is shared by all of them.
  qxtest::ScopedEnv env("QX_RUN_DIR", service.dir().c_str());
  std::string user = self_name();
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      // Each command waits a little, so that they overlap in the service.
      results[i] = QXrun(("sleep 0.2; exit " + std::to_string(i)).c_str(), nullptr, user.c_str(), nullptr, i);
    });
  }
  for (auto& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(results[i], i) << "client " << i;
}

TEST(Qxrund, SecondServiceOnTheSameSocketStepsBack) {
  Qxrund service(self_name());
  std::string dir = service.dir();
  std::string command = kQxrund + " --user " + self_name() + " --run-dir " + dir + " 2>/dev/null";
  // A second daemon on a run directory already in use exits with 2, and the first keeps serving.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  EXPECT_EQ(service.run("exit 8"), 8);
}

TEST(Qxrund, RefusesToStartForAnUnknownOrUnsafeUser) {
  // An unknown name, a path-like name and an option-like name each make the daemon exit with 2.
  for (const char* user : {"no-such-user-here", "../etc", "-x"}) {
    SCOPED_TRACE(user);
    std::string command = kQxrund + " --user '" + user + "' --run-dir /tmp 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  }
}

TEST(Qxrund, WithoutSyslogItStillServes) {
  Qxrund service(self_name(), false);
  EXPECT_EQ(service.run("exit 3"), 3);
  EXPECT_TRUE(service.running());
}

TEST(Qxrund, AnotherNodeIsReachedThroughTheConfiguredSshCommand) {
  Qxrund service(self_name());
  // Stands in for ssh: drops the node and runs the rest here.
  std::string ssh = "/bin/sh -c 'shift 2; exec " + kQxrund + " \"$@\" --log-file " + service.log() + "' ssh";
  qxtest::ScopedEnv env("QX_RUN_SSH", ssh.c_str());
  // "elsewhere" is not a local name, so the call goes through QX_RUN_SSH.
  EXPECT_EQ(QXrun("exit 6", "elsewhere", self_name().c_str(), nullptr, 0), 6);
  EXPECT_NE(file_text(service.log()).find("command=\"exit 6\""), std::string::npos);

  qxtest::ScopedEnv broken("QX_RUN_SSH", "/bin/false");
  // An ssh command that fails at once comes back as EHOSTUNREACH.
  EXPECT_EQ(QXrun("exit 6", "elsewhere", self_name().c_str(), nullptr, 0), EHOSTUNREACH);
}

}  // namespace
