#include "qxrund/run_server.h"

#include <sys/socket.h>
#include <syslog.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/line_sink.h"
#include "proc/run_socket.h"
#include "qx/proc.h"

namespace qxrund {

namespace {

// Connections served at once; further ones wait in the listen queue.
constexpr int kMaxHandlers = 64;
// A client that connects and sends nothing does not hold a handler forever.
constexpr int kReceiveSeconds = 60;

class HandlerSlots {
 public:
  void take() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return busy_ < kMaxHandlers; });
    ++busy_;
  }
  void give() {
    std::lock_guard lock(mutex_);
    --busy_;
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  int busy_ = 0;
};

void handle_connection(const Service& service, int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    close(fd);
    return;
  }
  timeval timeout{kReceiveSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  unsigned char request[QX_RUN_REQUEST_SIZE];
  ssize_t size;
  do {
    // MSG_TRUNC: the message's real length, so an oversized one is seen.
    size = recv(fd, request, sizeof request, MSG_TRUNC);
  } while (size < 0 && errno == EINTR);
  // An empty message is a probe (another qxrund checking the name): no answer.
  if (size > 0) {
    Peer peer{credentials.pid, credentials.uid};
    std::string reply = answer_request(service, peer, request, static_cast<size_t>(size));
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  close(fd);
}

// Whether a service already answers on the path: then this one must not
// take the name over.
bool answered(const std::string& path) {
  int fd;
  if (qx::proc::connect_run_socket(path, fd) != 0) return false;
  close(fd);
  return true;
}

// Binds under a temporary name and renames into place once listening, so
// that a client never finds a socket that refuses it.
int listening_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string temporary = path + ".new";
  if (temporary.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "qxrund: socket path too long: %s\n", path.c_str());
    return -1;
  }
  std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  unlink(temporary.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0 ||
      chmod(temporary.c_str(), 0666) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "qxrund: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    unlink(temporary.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int serve_socket(const Service& service, const std::string& socket_path) {
  struct stat existing {};
  if (lstat(socket_path.c_str(), &existing) == 0 && !S_ISSOCK(existing.st_mode)) {
    std::fprintf(stderr, "qxrund: %s exists and is not a socket\n", socket_path.c_str());
    return 2;
  }
  if (answered(socket_path)) {
    std::fprintf(stderr, "qxrund: another qxrund already serves %s\n", socket_path.c_str());
    return 2;
  }
  int listener = listening_socket(socket_path);
  if (listener < 0) return 2;
  service.log->write(LOG_INFO, "serving " + service.target.name + " on " + socket_path);
  static HandlerSlots slots;
  while (true) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      std::fprintf(stderr, "qxrund: accept: %s\n", std::strerror(errno));
      return 2;
    }
    slots.take();
    try {
      std::thread([&service, fd] {
        handle_connection(service, fd);
        slots.give();
      }).detach();
    } catch (const std::system_error&) {
      close(fd);
      slots.give();
    }
  }
}

int serve_stdio(const Service& service) {
  unsigned char request[QX_RUN_REQUEST_SIZE + 1];
  size_t size = 0;
  while (size < sizeof request) {
    ssize_t n = read(0, request + size, sizeof request - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  Peer peer{getppid(), getuid()};
  std::string reply = answer_request(service, peer, request, size);
  return qxsvc::write_all(1, reply) ? 0 : 1;
}

}  // namespace qxrund
