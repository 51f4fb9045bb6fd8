#include "sig/delivery.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace qx::sig {
namespace {

std::atomic<bool> g_dying{false};
std::atomic<pid_t> g_delivering_thread{0};

pid_t this_thread() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

bool begin_delivery() noexcept {
  if (g_dying.exchange(true)) return false;
  g_delivering_thread.store(this_thread());
  return true;
}

bool delivery_in_progress() noexcept { return g_dying.load(); }

void take_default_action(int signum) noexcept {
  if (g_delivering_thread.load() != this_thread()) {
    // The first delivery ends with abort(); this thread ends with it.
    timespec step{0, 10'000'000};
    for (int i = 0; i < 500; ++i) ::nanosleep(&step, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signum, &action, nullptr);
  // The handler runs with every signal blocked: unblocking delivers the one
  // raised here at once, with its default action.
  ::raise(signum);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signum);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace qx::sig
