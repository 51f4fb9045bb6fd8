#include "proc/remote_run.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

ssize_t receive_reply(int fd, char* reply, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = recv(fd, reply + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool send_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The local service: one message each way on a SOCK_SEQPACKET socket.
int call_local(const std::string& path, const unsigned char* request, char* reply, size_t& reply_size) {
  int fd;
  int error = connect_run_socket(path, fd);
  ssize_t got = -1;
  if (!error && !send_all(fd, request, QX_RUN_REQUEST_SIZE)) error = errno;
  if (!error) {
    do {
      got = recv(fd, reply, reply_size, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
  }
  if (fd >= 0) close(fd);
  reply_size = got > 0 ? static_cast<size_t>(got) : 0;
  return error;
}

// Another node: the configured ssh command runs "qxrund --stdio" there, and
// the request and reply travel through its standard input and output.
int call_remote(const std::string& node, const std::string& user, const unsigned char* request, char* reply,
                size_t& reply_size) {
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
  int error = 0;
  if (!send_all(pair[0], request, QX_RUN_REQUEST_SIZE)) error = errno;
  shutdown(pair[0], SHUT_WR);
  ssize_t got = error ? 0 : receive_reply(pair[0], reply, reply_size);
  if (got < 0) error = errno;
  close(pair[0]);
  int status = wait_child(started.pid, started.pidfd, QX_WAIT_FOREVER);
  reply_size = got > 0 ? static_cast<size_t>(got) : 0;
  // No answer and a failed transport: the request never reached a service.
  if (reply_size == 0 && status != 0) error = EHOSTUNREACH;
  return error;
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
    char reply[QX_RUN_REPLY_SIZE + 1] = {};
    size_t reply_size = QX_RUN_REPLY_SIZE;
    int error = local ? call_local(pipe_name, bytes, reply, reply_size)
                      : call_remote(where, target, bytes, reply, reply_size);
    if (error) {
      trace(kRun, "CallNamedPipe failed, rc = %d\n", error);
      return error;
    }
    if (reply_size == 0) return 0;
    if (diagnostics) trace(kRun, "Received: %s\n", reply);
    return reply_result(std::string_view(reply, reply_size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

}  // namespace qx::proc
