#include "proc/child_wait.h"

#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "qx/proc.h"

namespace qx::proc {

namespace {

int reap(pid_t pid) noexcept {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return exit_code_of(status);
}

void* reap_in_background(void* pid) {
  reap(static_cast<pid_t>(reinterpret_cast<intptr_t>(pid)));
  return nullptr;
}

// Waits for the pidfd to become readable; false on time-out.
bool ended_within(int pidfd, uint32_t seconds, int& error) noexcept {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    int timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    pollfd fd{pidfd, POLLIN, 0};
    int n = poll(&fd, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) {
      error = errno;
      return true;
    }
    if (n == 0 && left <= INT_MAX) return false;
  }
}

}  // namespace

int exit_code_of(int status) noexcept {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

int wait_child(pid_t pid, int pidfd, uint32_t seconds) noexcept {
  if (seconds != QX_WAIT_FOREVER) {
    if (pidfd < 0) {
      // Without a pidfd no bounded wait is possible; the child is not lost.
      abandon_child(pid, pidfd);
      return EMFILE;
    }
    int error = 0;
    if (!ended_within(pidfd, seconds, error)) {
      abandon_child(pid, pidfd);
      return QX_WAIT_TIMEOUT;
    }
    if (error) {
      abandon_child(pid, pidfd);
      return error;
    }
  }
  if (pidfd >= 0) close(pidfd);
  return reap(pid);
}

void abandon_child(pid_t pid, int pidfd) noexcept {
  if (pidfd >= 0) close(pidfd);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, reap_in_background,
                     reinterpret_cast<void*>(static_cast<intptr_t>(pid))) != 0) {
    // No thread to spare: the child is reaped now if it has already ended.
    waitpid(pid, nullptr, WNOHANG);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace qx::proc
