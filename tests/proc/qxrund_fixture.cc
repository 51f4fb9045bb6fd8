/*
 * Helpers for tests that drive a real qxrund process: throwaway system users, child processes run
 * under another uid or against a deadline, and a Service wrapper around the daemon. Service's
 * constructor spawns the binary and waits until its socket appears or the child exits, recording
 * the outcome in up_. stop() or the destructor then signals and reaps it, and stopped_ keeps the
 * destructor from signalling a second time. Requests reach the daemon either through QXrun with
 * QX_RUN_DIR pointed at the run directory, or as encoded bytes from request_bytes sent by raw()
 * over connect_to.
 */
#include "proc/qxrund_fixture.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "proc/proc_fixture.h"
#include "proc/run_request.h"
#include "qx/proc.h"

// Handed to posix_spawn so the daemon inherits this process's environment.
extern char** environ;

namespace qxrundtest {

// QX_TEST_BINARY_DIR must be defined when compiling; the daemon is taken from the build tree, not
// from an installed copy.
const std::string kQxrund = std::string(QX_TEST_BINARY_DIR) + "/services/qxrund/qxrund";

namespace {

// Appended to every TestUser name so users made by one process differ; atomic so concurrent
// constructors still get distinct numbers.
std::atomic<int> user_count{0};

}  // namespace

int shell(const std::string& line) {
  int status = std::system(line.c_str());
  // A shell killed by a signal, or a failed system() call, yields -1 rather than a status that
  // could pass as an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestUser::TestUser(const std::string& stem) {
  // Short, so that QX_RUN_<name> and its ".new" fit a socket's name anywhere.
  std::string name = stem + std::to_string(getpid() % 100000) + "x" + std::to_string(user_count++);
  // For stem "qx", pid 123456 and counter 0 the name is "qx23456x0". A leftover user of that name
  // is removed first so useradd does not trip over it; if useradd still fails, name_ stays empty
  // and the destructor does nothing.
  shell("userdel " + name + " >/dev/null 2>&1");
  if (shell("useradd -M -d / -s /bin/sh " + name + " >/dev/null 2>&1") == 0) name_ = name;
}

TestUser::~TestUser() {
  if (!name_.empty()) shell("userdel " + name_ + " >/dev/null 2>&1");
}

uid_t TestUser::uid() const {
  passwd* entry = getpwnam(name_.c_str());
  // getpwnam gives null when the user does not exist, for example after a failed useradd, and the
  // result is then all ones.
  return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

gid_t TestUser::gid() const {
  passwd* entry = getpwnam(name_.c_str());
  return entry ? entry->pw_gid : static_cast<gid_t>(-1);
}

int as_user(uid_t uid, gid_t gid, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Groups and gid must change before uid, because a non-root process can no longer change them;
    // any failure exits 99 so the body never runs under the parent's identity.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  // -1 covers a failed fork, a failed wait and a child ended by a signal.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int within(int seconds, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  int status = 0;
  // Polls without blocking until the child is reaped or the time runs out; a child still running
  // is then killed and reaped so no zombie is left.
  bool ended = qxproctest::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                      std::chrono::seconds(seconds));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Service::Service(const std::string& user, const std::string& run_dir)
    : user_(user), run_dir_(run_dir.empty() ? dir_.path() : run_dir) {
  chmod(dir_.path().c_str(), 0755);  // others reach the socket, to be refused by the service itself
  // The log always goes in dir_, even when a separate run_dir is given.
  std::vector<std::string> args = {kQxrund, "--user", user, "--run-dir", run_dir_, "--log-file", log()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // On a spawn error up_ stays false.
  if (posix_spawn(&pid_, kQxrund.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  up_ = qxproctest::eventually([&] {
    struct stat st {};
    // waitpid returns nonzero once the daemon has exited or cannot be waited for, which ends the
    // wait early; the final access() then makes up_ true only when the socket path exists.
    return (lstat(socket().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) || waitpid(pid_, nullptr, WNOHANG) != 0;
  }) && access(socket().c_str(), F_OK) == 0;
}

Service::~Service() {
  if (pid_ > 0 && !stopped_) stop(SIGKILL);
}

int Service::stop(int signal) {
  // Set before the pid check so the destructor never tries again after any stop() call.
  stopped_ = true;
  if (pid_ <= 0) return -1;  // kill(-1) would signal every process
  kill(pid_, signal);
  int status = -1;
  // status stays -1 when waitpid fails, for example when the child was already reaped while the
  // constructor waited for the socket.
  waitpid(pid_, &status, 0);
  return status;
}

int Service::run(const std::string& command, const char* directory) const {
  // QX_RUN_DIR is process-wide and restored when env goes out of scope, so QXrun looks for the
  // socket in run_dir_ only during this call.
  qxtest::ScopedEnv env("QX_RUN_DIR", run_dir_.c_str());
  // A null node means the local one; the trailing 0 lands in the request's second 32-bit word.
  return QXrun(command.c_str(), nullptr, user_.c_str(), directory, 0);
}

int connect_to(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zeroed and at most size-1 bytes are copied, so sun_path stays terminated; a longer
  // path is cut short and the connect then fails.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

std::string Service::raw(const std::vector<unsigned char>& bytes, int seconds) const {
  int fd = connect_to(socket());
  if (fd < 0) return "(connect failed)";
  // With no bytes the connection is opened and left silent, showing only how the daemon treats a
  // client that sends nothing.
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  pollfd readable{fd, POLLIN, 0};
  std::string reply = "(no reply)";
  // seconds is turned into milliseconds (20 gives 20000); poll also reports 1 when the peer hung
  // up.
  if (poll(&readable, 1, seconds * 1000) == 1) {
    char buffer[600] = {};
    // poll already said data or hangup is there, so this never blocks; a read of 0 or an error
    // both give "".
    ssize_t n = recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
    reply = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  close(fd);
  return reply;
}

std::vector<unsigned char> request_bytes(const std::string& command, const std::string& directory) {
  qx::proc::RunRequest request;
  request.command = command;
  request.directory = directory;
  std::vector<unsigned char> bytes(QX_RUN_REQUEST_SIZE);
  // The vector's storage is viewed as the fixed-size array encode_run_request takes; its result is
  // not checked.
  qx::proc::encode_run_request(request, *reinterpret_cast<unsigned char(*)[QX_RUN_REQUEST_SIZE]>(bytes.data()));
  return bytes;
}

}  // namespace qxrundtest
