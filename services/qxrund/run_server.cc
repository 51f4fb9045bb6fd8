#include "qxrund/run_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/line_sink.h"
#include "proc/run_socket.h"
#include "qx/proc.h"

namespace qxrund {

namespace {

// Connections served at once, and per peer uid: only root and the target
// may ask, so the target user alone can never take the slots root needs.
constexpr int kMaxHandlers = 128;
constexpr int kMaxPerUid = 64;
// A request is one small message sent right after connecting.
constexpr int kRequestWaitSeconds = 5;
// Over --stdio the request comes through a login that has already started.
constexpr int kStdioWaitSeconds = 30;

class Admission {
 public:
  bool take(uid_t uid) {
    std::lock_guard lock(mutex_);
    int& mine = per_uid_[uid];
    if (total_ >= kMaxHandlers || mine >= kMaxPerUid) {
      if (mine == 0) per_uid_.erase(uid);
      return false;
    }
    ++mine;
    ++total_;
    return true;
  }
  void give(uid_t uid) {
    std::lock_guard lock(mutex_);
    if (--per_uid_[uid] <= 0) per_uid_.erase(uid);
    --total_;
  }

 private:
  std::mutex mutex_;
  std::map<uid_t, int> per_uid_;
  int total_ = 0;
};

std::string who(const Peer& peer) {
  return "peer pid=" + std::to_string(peer.pid) + " uid=" + std::to_string(peer.uid);
}

// A reply to a peer that is not served: never waits for the peer to read.
void send_refusal(int fd, const std::string& reply) { send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL); }

bool wait_readable(int fd, int seconds) {
  pollfd readable{fd, POLLIN, 0};
  int n;
  do {
    n = poll(&readable, 1, seconds * 1000);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

void handle_connection(const Service& service, int fd, Peer peer) {
  std::string refusal;
  std::optional<qx::proc::UserIdentity> target = admit(service, peer, refusal);
  if (!target) {
    // Nothing of the request is read.
    send_refusal(fd, refusal);
    close(fd);
    return;
  }
  if (!wait_readable(fd, kRequestWaitSeconds)) {
    service.log->write(LOG_WARNING, who(peer) + " target=" + service.target_name + " dropped: no request within " +
                                        std::to_string(kRequestWaitSeconds) + " s");
    close(fd);
    return;
  }
  unsigned char request[QX_RUN_REQUEST_SIZE];
  // MSG_TRUNC: the message's real length, so an oversized one is seen.
  ssize_t size = recv(fd, request, sizeof request, MSG_TRUNC | MSG_DONTWAIT);
  // An empty message or none is a probe (another qxrund, qx run): no answer.
  if (size > 0) {
    std::string reply = answer_request(service, peer, *target, request, static_cast<size_t>(size));
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  close(fd);
}

// Whether a service already answers on the name: then this one must not
// take it over.
bool answered(const std::string& name) {
  int fd;
  if (qx::proc::connect_run_socket(name, fd, 2) != 0) return false;
  close(fd);
  return true;
}

// Binds under a temporary name and renames into place once listening, so
// that a client never finds a socket that refuses it. Names are relative to
// the run directory, the working directory by now. The socket's mode 0666
// comes from the umask at bind: no mode is ever changed by path.
int listening_socket(int dirfd, const std::string& dir, const std::string& name, struct stat& bound) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string temporary = name + ".new";
  if (temporary.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "qxrund: socket name too long: %s\n", name.c_str());
    return -1;
  }
  std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  unlinkat(dirfd, temporary.c_str(), 0);
  mode_t old_mask = umask(0111);
  int bound_rc = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound_rc != 0 || listen(fd, 128) != 0 || renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) != 0 ||
      fstatat(dirfd, name.c_str(), &bound, AT_SYMLINK_NOFOLLOW) != 0) {
    std::fprintf(stderr, "qxrund: cannot listen on %s/%s: %s\n", dir.c_str(), name.c_str(), std::strerror(errno));
    unlinkat(dirfd, temporary.c_str(), 0);
    close(fd);
    return -1;
  }
  return fd;
}

// Removes the socket when it is still the one this service bound.
void remove_socket(int dirfd, const std::string& name, const struct stat& bound) {
  struct stat now {};
  if (fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == bound.st_ino &&
      now.st_dev == bound.st_dev) {
    unlinkat(dirfd, name.c_str(), 0);
  }
}

}  // namespace

int serve_socket(const Service& service, int dirfd, const std::string& dir, const std::string& name) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop_signals, s);
  // Blocked before any thread exists, so only the signalfd sees them;
  // commands start with an empty mask (process_start).
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  int signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (signals < 0 || fchdir(dirfd) != 0) {
    std::fprintf(stderr, "qxrund: cannot set up in %s: %s\n", dir.c_str(), std::strerror(errno));
    return 2;
  }
  std::string path = dir + "/" + name;
  struct stat existing {};
  if (fstatat(dirfd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISSOCK(existing.st_mode)) {
    std::fprintf(stderr, "qxrund: %s exists and is not a socket\n", path.c_str());
    return 2;
  }
  if (answered(name)) {
    std::fprintf(stderr, "qxrund: another qxrund already serves %s\n", path.c_str());
    return 2;
  }
  struct stat bound {};
  int listener = listening_socket(dirfd, dir, name, bound);
  if (listener < 0) return 2;
  service.log->write(LOG_INFO, "serving " + service.target_name + " on " + path);
  static Admission admission;
  pollfd watched[2] = {{listener, POLLIN, 0}, {signals, POLLIN, 0}};
  while (true) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "qxrund: poll: %s\n", std::strerror(errno));
      return 2;
    }
    if (watched[1].revents & POLLIN) {
      signalfd_siginfo received{};
      if (read(signals, &received, sizeof received) != sizeof received) continue;
      remove_socket(dirfd, name, bound);
      service.log->write(LOG_INFO, "stopping on signal " + std::to_string(received.ssi_signo) + "; " + path +
                                       " removed");
      return 0;
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        service.log->write(LOG_ERR, std::string("accept: ") + std::strerror(errno));
        poll(nullptr, 0, 100);  // the connection waits in the queue until a descriptor is free
      }
      continue;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
      close(fd);
      continue;
    }
    Peer peer{credentials.pid, credentials.uid};
    if (!admission.take(peer.uid)) {
      service.log->write(LOG_WARNING, who(peer) + " target=" + service.target_name + " refused: busy");
      send_refusal(fd, "rc=" + std::to_string(EAGAIN) + " refused: busy");
      close(fd);
      continue;
    }
    try {
      std::thread([&service, fd, peer] {
        handle_connection(service, fd, peer);
        admission.give(peer.uid);
      }).detach();
    } catch (const std::system_error&) {
      close(fd);
      admission.give(peer.uid);
    }
  }
}

int serve_stdio(const Service& service) {
  Peer peer{getppid(), getuid()};
  std::string refusal;
  std::optional<qx::proc::UserIdentity> target = admit(service, peer, refusal);
  if (!target) {
    qxsvc::write_all(1, refusal + "\n");
    return 1;
  }
  unsigned char request[QX_RUN_REQUEST_SIZE + 1];
  size_t size = 0;
  while (size < sizeof request) {
    if (!wait_readable(0, kStdioWaitSeconds)) break;
    ssize_t n = read(0, request + size, sizeof request - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  std::string reply = answer_request(service, peer, *target, request, size);
  bool refused = reply.find(" refused: ") != std::string::npos;
  return qxsvc::write_all(1, reply + "\n") && !refused ? 0 : 1;
}

}  // namespace qxrund
