#include "proc/child_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <new>
#include <vector>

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

// Waits for the descriptor to become readable; false on time-out.
bool ready_within(int fd, uint32_t seconds, int& error) noexcept {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    int timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) {
      error = errno;
      return true;
    }
    if (n == 0 && left <= INT_MAX) return false;
  }
}

// What a caller hands the reaper: one message on its pipe, written whole.
struct Handed {
  pid_t pid;
  int pidfd;  // -1: none; the child is then looked at every 100 ms
};

ThreadStarter g_starter = nullptr;

// One thread per process reaps every child handed to it: it polls the pipe
// for new children and their pidfds for ended ones. A forked child of the
// process has no reaper until it needs one.
class Reaper {
 public:
  bool ready() noexcept {
    pthread_mutex_lock(&mutex_);
    bool ok = owner_ == getpid() || start();
    pthread_mutex_unlock(&mutex_);
    return ok;
  }

  bool hand_over(pid_t pid, int pidfd) noexcept {
    pthread_mutex_lock(&mutex_);
    int fd = owner_ == getpid() ? pipe_[1] : -1;
    pthread_mutex_unlock(&mutex_);
    if (fd < 0) return false;
    Handed h{pid, pidfd};
    ssize_t n;
    do {
      n = write(fd, &h, sizeof h);  // under PIPE_BUF: whole or not at all
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof h);
  }

  // After fork, in the child: the reaper's thread stayed behind.
  void forget() noexcept {
    pthread_mutex_init(&mutex_, nullptr);
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
    pipe_[0] = pipe_[1] = -1;
    owner_ = 0;
  }

  void lock() noexcept { pthread_mutex_lock(&mutex_); }
  void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

 private:
  bool start() noexcept {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe_[0] = fds[0];
    pipe_[1] = fds[1];
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    // The thread blocks every signal: a signal meant for the process is
    // never handled on it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t thread;
    auto create = g_starter ? g_starter : pthread_create;
    int rc = create(&thread, &attributes, run, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
      close(fds[0]);
      close(fds[1]);
      pipe_[0] = pipe_[1] = -1;
      return false;
    }
    owner_ = getpid();
    return true;
  }

  static void* run(void* self) {
    static_cast<Reaper*>(self)->loop(static_cast<Reaper*>(self)->pipe_[0]);
    return nullptr;
  }

  static void loop(int pipe_fd) noexcept {
    std::vector<Handed> children;
    std::vector<pollfd> fds;
    for (;;) {
      bool sweep = false;
      try {
        fds.clear();
        fds.push_back({pipe_fd, POLLIN, 0});
        for (const Handed& h : children) {
          if (h.pidfd >= 0) fds.push_back({h.pidfd, POLLIN, 0});
          sweep = sweep || h.pidfd < 0;
        }
      } catch (const std::bad_alloc&) {
        sweep = true;  // look at every child in turn until memory returns
      }
      int n = poll(fds.data(), fds.size(), sweep ? 100 : -1);
      if (n > 0 && (fds[0].revents & POLLIN)) {
        Handed h;
        if (read(pipe_fd, &h, sizeof h) == static_cast<ssize_t>(sizeof h)) {
          try {
            children.push_back(h);
          } catch (const std::bad_alloc&) {
            // No room to remember it: this one is waited for now.
            reap(h.pid);
            if (h.pidfd >= 0) close(h.pidfd);
          }
        }
      }
      for (size_t i = 0; i < children.size();) {
        pid_t r = waitpid(children[i].pid, nullptr, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
          ++i;
          continue;
        }
        if (children[i].pidfd >= 0) close(children[i].pidfd);
        children[i] = children.back();
        children.pop_back();
      }
    }
  }

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  int pipe_[2] = {-1, -1};
  pid_t owner_ = 0;
};

Reaper& reaper() {
  static Reaper* r = [] {
    // In static storage, so that the noexcept callers cannot meet an
    // allocation failure here; it lives to process end, as its thread does.
    alignas(Reaper) static unsigned char storage[sizeof(Reaper)];
    auto* made = new (storage) Reaper;
    pthread_atfork([] { reaper().lock(); }, [] { reaper().unlock(); }, [] { reaper().forget(); });
    return made;
  }();
  return *r;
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
    if (!ready_within(pidfd, seconds, error)) {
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

int wait_watched(int status_fd, uint32_t seconds) noexcept {
  int result = 0;
  if (seconds != 0) {
    int error = 0;
    if (seconds != QX_WAIT_FOREVER && !ready_within(status_fd, seconds, error)) {
      result = QX_WAIT_TIMEOUT;
    } else if (error) {
      result = error;
    } else {
      int status = 0;
      ssize_t n;
      do {
        n = read(status_fd, &status, sizeof status);
      } while (n < 0 && errno == EINTR);
      // A watcher that died before the child ended sent nothing.
      result = n == static_cast<ssize_t>(sizeof status) ? exit_code_of(status) : ECHILD;
    }
  }
  close(status_fd);  // a watcher still waiting finds no reader and just ends
  return result;
}

bool reaper_ready() noexcept { return reaper().ready(); }

void abandon_child(pid_t pid, int pidfd) noexcept {
  if (reaper().hand_over(pid, pidfd)) return;
  if (pidfd >= 0) close(pidfd);
  waitpid(pid, nullptr, WNOHANG);
}

ThreadStarter set_thread_starter(ThreadStarter starter) noexcept {
  ThreadStarter old = g_starter;
  g_starter = starter;
  return old;
}

}  // namespace qx::proc
