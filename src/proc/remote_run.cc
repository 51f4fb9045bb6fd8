#include "proc/remote_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/logical.h"
#include "proc/child_wait.h"
#include "proc/command_words.h"
#include "proc/process_start.h"
#include "proc/proc_trace.h"
#include "proc/run_request.h"
#include "proc/run_socket.h"
#include "proc/user_identity.h"

namespace qx::proc {

namespace {

constexpr const char* kRun = "RUNC";
constexpr const char* kDefaultRunDir = "/run/qx";
constexpr const char* kDefaultSsh = "ssh -o BatchMode=yes";
constexpr int kDefaultTimeoutSeconds = 3600;

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii::to_lower(a[i]) != ascii::to_lower(b[i])) return false;
  }
  return true;
}

bool is_local(const std::string& node) {
  if (node.empty() || node == "." || same_ignoring_case(node, "localhost")) return true;
  std::string host = host_name();
  return same_ignoring_case(node, host) || same_ignoring_case(node, host.substr(0, host.find('.')));
}

// The whole call is bounded: a service that is stopped, or a command that
// runs on, does not keep the caller for ever.
class Deadline {
 public:
  explicit Deadline(int seconds) : end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
  // Milliseconds left, at least 0, at most what poll takes.
  int left_ms() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  }
  int left_seconds() const { return (left_ms() + 999) / 1000; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Waits for `events` on `fd` until the deadline: 0, ETIMEDOUT or an errno.
int wait_for(int fd, short events, const Deadline& deadline) {
  pollfd watched{fd, events, 0};
  while (true) {
    int n = poll(&watched, 1, deadline.left_ms());
    if (n > 0) return 0;
    if (n == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

int send_all(int fd, const unsigned char* data, size_t size, const Deadline& deadline) {
  while (size > 0) {
    if (int error = wait_for(fd, POLLOUT, deadline)) return error;
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return errno;
    if (n == 0) return EPIPE;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Whom the service runs as: root, or the target user serving itself. Anyone
// else may have planted the socket, and is told nothing.
int check_service(int fd, const std::string& path, const std::string& user) {
  ucred server{};
  socklen_t length = sizeof server;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &length) != 0) return errno;
  if (server.uid == 0) return 0;
  std::optional<UserIdentity> target = user_by_name(user);
  if (target && target->uid == server.uid) return 0;
  trace(kRun, "Service at %s runs as uid %u, neither root nor %s: refused\n", path.c_str(),
        static_cast<unsigned>(server.uid), user.c_str());
  return EACCES;
}

// The local service: one message each way on a SOCK_SEQPACKET socket. A
// connection closed without a reply is an error, never a result.
int call_local(const std::string& path, const std::string& user, const unsigned char* request, std::string& reply,
               const Deadline& deadline) {
  int fd;
  int error = connect_run_socket(path, fd, deadline.left_seconds());
  if (error) return error;
  auto receive = [&]() -> int {
    char buffer[QX_RUN_REPLY_SIZE];
    ssize_t got;
    bool reset_seen = false;
    while (true) {
      got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      // A service that closes with the request unread resets the
      // connection; the reset is reported once, before the answer it sent.
      if (got < 0 && errno == ECONNRESET && !reset_seen) {
        reset_seen = true;
        continue;
      }
      break;
    }
    if (got < 0) return errno;
    if (got == 0) return ECONNRESET;
    reply.assign(buffer, static_cast<size_t>(got));
    return 0;
  };
  error = check_service(fd, path, user);
  if (!error) {
    error = send_all(fd, request, QX_RUN_REQUEST_SIZE, deadline);
    // A service that refuses answers without reading and closes: its answer
    // may be waiting although the request could not be sent.
    if ((error == EPIPE || error == ECONNRESET) && receive() == 0) error = 0;
    else if (!error) error = wait_for(fd, POLLIN, deadline);
    if (!error && reply.empty()) error = receive();
  }
  close(fd);
  return error;
}

// Reads the transport's output to its end; only the tail is kept, since a
// login may print any amount before the answer.
int read_to_end(int fd, std::string& text, const Deadline& deadline) {
  constexpr size_t kKeep = 4096;
  char buffer[4096];
  while (true) {
    if (int error = wait_for(fd, POLLIN, deadline)) return error;
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > 4 * kKeep) text.erase(0, text.size() - kKeep);
  }
}

// Waits for the transport until the deadline; past it, the transport is
// killed (it is this process's unreaped child, so its pid is still its own).
int end_transport(const Started& started, const Deadline& deadline, bool& timed_out) {
  timed_out = false;
  if (started.pidfd >= 0) {
    timed_out = wait_for(started.pidfd, POLLIN, deadline) == ETIMEDOUT;
  } else {
    // No pidfd (an old kernel): look every few milliseconds.
    while (!timed_out) {
      int status = 0;
      pid_t ended = waitpid(started.pid, &status, WNOHANG);
      if (ended == started.pid) return exit_code_of(status);
      if (ended < 0 && errno != EINTR) return errno;
      timed_out = deadline.left_ms() == 0;
      if (!timed_out) poll(nullptr, 0, 10);
    }
  }
  if (timed_out) kill(started.pid, SIGKILL);
  return wait_child(started.pid, started.pidfd, QX_WAIT_FOREVER);
}

// Another node: the configured ssh command runs "qxrund --stdio" there, and
// the request and reply travel through its standard input and output.
int call_remote(const std::string& node, const std::string& user, const unsigned char* request, std::string& reply,
                const Deadline& deadline) {
  std::optional<std::string> configured = logical_value("QX_RUN_SSH");
  auto words = split_command_line(configured && !configured->empty() ? *configured : kDefaultSsh);
  if (!words) return EINVAL;
  for (const char* w : {node.c_str(), "qxrund", "--stdio", "--user", user.c_str()}) words->push_back(w);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errno;
  StartRequest start;
  start.argv = std::move(*words);
  start.stdio_fd = pair[1];
  Started started = start_process(start);
  close(pair[1]);
  if (started.error) {
    close(pair[0]);
    return started.error;
  }
  std::string text;
  int error = send_all(pair[0], request, QX_RUN_REQUEST_SIZE, deadline);
  shutdown(pair[0], SHUT_WR);
  if (error != ETIMEDOUT) {
    // The request may not have gone whole (a transport that failed early),
    // but what it printed still tells why.
    int read_error = read_to_end(pair[0], text, deadline);
    if (read_error == ETIMEDOUT || !error) error = read_error;
  }
  close(pair[0]);
  bool timed_out = false;
  int status = end_transport(started, error == ETIMEDOUT ? Deadline(0) : deadline, timed_out);
  if (error == ETIMEDOUT || timed_out) return ETIMEDOUT;
  if (std::optional<std::string> answer = remote_answer(text)) {
    reply = *answer;
    return 0;
  }
  // No answer: a transport that failed never reached a service; one that
  // ended well but said nothing lost the answer on the way.
  if (status != 0) return EHOSTUNREACH;
  if (error) return error;
  return text.empty() ? ECONNRESET : EPROTO;
}

// QX_RUN_TIMEOUT: whole seconds, from 1 to a day's worth many times over;
// anything else leaves the default.
int run_timeout_seconds() {
  constexpr long kMaxSeconds = INT_MAX / 1000;
  std::optional<std::string> text = logical_value("QX_RUN_TIMEOUT");
  if (!text || text->empty() || text->size() > 9) return kDefaultTimeoutSeconds;
  long seconds = 0;
  for (char c : *text) {
    if (!ascii::is_digit(c)) return kDefaultTimeoutSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds >= 1 && seconds <= kMaxSeconds ? static_cast<int>(seconds) : kDefaultTimeoutSeconds;
}

}  // namespace

bool safe_name(const std::string& name) noexcept {
  if (name.empty() || name[0] == '-' || name == "." || name == "..") return false;
  for (char c : name) {
    if (!ascii::is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string run_socket_path(const std::string& user) {
  std::optional<std::string> dir = logical_value("QX_RUN_DIR");
  return (dir && !dir->empty() ? *dir : std::string(kDefaultRunDir)) + "/QX_RUN_" + user;
}

int remote_run(const char* command, const char* node, const char* user, const char* directory,
               int32_t value) noexcept {
  bool diagnostics = run_diagnostics();
  try {
    std::string target = user ? user : "";
    std::string where = node ? node : "";
    if (!safe_name(target) || (!is_local(where) && !safe_name(where))) return EINVAL;
    const char* text = command ? command : "";
    while (*text == ' ' || *text == '\t') ++text;

    RunRequest request;
    request.value = value;
    request.source_node = host_name();
    request.source_user = user_name(geteuid());
    request.directory = directory ? directory : "";
    request.command = text;
    unsigned char bytes[QX_RUN_REQUEST_SIZE];
    switch (encode_run_request(request, bytes)) {
      case EncodeResult::kOk: break;
      case EncodeResult::kDirectoryTooLong: return ENAMETOOLONG;
      case EncodeResult::kCommandTooLong: return E2BIG;
    }
    bool local = is_local(where);
    std::string pipe_name = local ? run_socket_path(target) : where + ":QX_RUN_" + target;
    if (diagnostics) {
      trace(kRun, "SrcUid=%s, SrcNode=%s\n", request.source_user.c_str(), request.source_node.c_str());
      trace(kRun, "Calling Runs(%s) uid=%s, dir=%s, cmd=%s\n", pipe_name.c_str(), target.c_str(),
            request.directory.c_str(), request.command.c_str());
    }
    Deadline deadline(run_timeout_seconds());
    std::string reply;
    int error = local ? call_local(pipe_name, target, bytes, reply, deadline)
                      : call_remote(where, target, bytes, reply, deadline);
    if (error) {
      trace(kRun, "CallNamedPipe failed, rc = %d\n", error);
      return error;
    }
    if (diagnostics) trace(kRun, "Received: %s\n", reply.c_str());
    if (reply.find(" refused: ") != std::string::npos) trace(kRun, "Refused: %s\n", reply.c_str());
    return reply_result(reply);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

}  // namespace qx::proc
