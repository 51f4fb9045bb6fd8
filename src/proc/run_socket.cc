#include "proc/run_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qx::proc {

int connect_run_socket(const std::string& path, int& fd, int seconds) noexcept {
  fd = -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  // A Unix socket's connect waits for room in the listen queue for at most
  // the send time-out, then fails with EAGAIN.
  timeval limit{seconds > 0 ? seconds : 1, 0};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  while (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    int error = errno == EAGAIN ? ETIMEDOUT : errno;
    close(s);
    return error;
  }
  timeval none{0, 0};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  fd = s;
  return 0;
}

}  // namespace qx::proc
