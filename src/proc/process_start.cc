#include "proc/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "common/alloc_fault.h"

extern char** environ;

namespace qx::proc {

namespace {

std::vector<char*> pointers(const std::vector<std::string>& words) {
  std::vector<char*> list;
  list.reserve(words.size() + 1);
  for (const std::string& w : words) list.push_back(const_cast<char*>(w.c_str()));
  list.push_back(nullptr);
  return list;
}

// Signals a child gets back to their defaults: every one but SIGKILL and
// SIGSTOP, which cannot be changed. glibc's sigfillset and sigaddset leave
// out the two signals it keeps for itself (32 and 33: thread cancellation
// and set*id), and its posix_spawn sets a signal outside this set that has a
// handler in the caller to SIG_IGN in the child, which exec keeps: so the
// bits are set directly (the set is a bit array, bit n-1 for signal n).
void default_signals(sigset_t& set) {
  sigemptyset(&set);
  constexpr int kBits = 8 * sizeof set.__val[0];
  static_assert(sizeof set.__val * 8 >= NSIG - 1, "a bit for every signal");
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    set.__val[(sig - 1) / kBits] |= 1ul << ((sig - 1) % kBits);
  }
}

Started finish(pid_t pid) {
  Started started;
  started.pid = pid;
  // pidfds are close-on-exec from birth.
  started.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return started;
}

Started spawn(const StartRequest& request, char* const* argv, char* const* envp) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  sigset_t none, defaults;
  sigemptyset(&none);
  default_signals(defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (request.directory && *request.directory) {
    posix_spawn_file_actions_addchdir_np(&actions, request.directory);
  }
  if (request.null_stdio) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else if (request.stdio_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, request.stdio_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, request.stdio_fd, 1);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const char* program = argv[0];
  int rc = std::strchr(program, '/') ? posix_spawn(&pid, program, &actions, &attributes, argv, envp)
                                      : posix_spawnp(&pid, program, &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return Started{rc, -1, -1};
  return finish(pid);
}

// The program's path as execvp would find it, chosen before the fork so that
// the child only executes.
std::string resolve_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;  // not found: execve reports ENOENT
}

[[noreturn]] void child_fails(int report_fd) {
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Between fork and exec only async-signal-safe calls; the ids are switched
// by the raw system calls, which change this thread (the child's only one).
[[noreturn]] void run_child(const StartRequest& request, const char* program, char* const* argv, char* const* envp,
                            const gid_t* groups, size_t group_count, int report_fd) {
  if (request.new_session && setsid() < 0) child_fails(report_fd);
  if (request.null_stdio) {
    int in = open("/dev/null", O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) child_fails(report_fd);
    if (in > 2) close(in);
    if (out > 2) close(out);
  } else if (request.stdio_fd >= 0) {
    if (dup2(request.stdio_fd, 0) < 0 || dup2(request.stdio_fd, 1) < 0) child_fails(report_fd);
  }
  if (const UserIdentity* user = request.user) {
    if (syscall(SYS_setgroups, group_count, groups) != 0) child_fails(report_fd);
    if (syscall(SYS_setresgid, user->gid, user->gid, user->gid) != 0) child_fails(report_fd);
    if (syscall(SYS_setresuid, user->uid, user->uid, user->uid) != 0) child_fails(report_fd);
  }
  if (request.directory && *request.directory && chdir(request.directory) != 0) child_fails(report_fd);
  // glibc refuses to touch 32 and 33 here; they carry its own handlers
  // (never SIG_IGN), which exec resets to the default like every handler.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Everything above 2 closes at exec; the report pipe stays open until then.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execve(program, argv, envp);
  child_fails(report_fd);
}

Started fork_and_switch(const StartRequest& request, char* const* argv, char* const* envp) {
  std::string program = resolve_program(request.argv[0]);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Started{errno, -1, -1};
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    run_child(request, program.c_str(), argv, envp, request.user->groups.data(), request.user->groups.size(),
              report[1]);
  }
  int fork_error = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Started{fork_error, -1, -1};
  }
  int child_error = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Started{child_error, -1, -1};
  }
  return finish(pid);
}

ssize_t read_whole(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

void write_whole(int fd, const void* buffer, size_t size) {
  ssize_t n;
  do {
    n = write(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
}

// The watcher: starts the child, sends its pid, waits for it and sends its
// wait status. Only async-signal-safe calls: this is a forked copy of a
// process that may have other threads.
[[noreturn]] void run_watcher(const StartRequest& request, const char* program, char* const* argv,
                              char* const* envp, int report_fd, int status_fd) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);  // the starter may have stopped listening
  const gid_t* groups = request.user ? request.user->groups.data() : nullptr;
  size_t group_count = request.user ? request.user->groups.size() : 0;
  pid_t child = _Fork();
  if (child == 0) {
    close(status_fd);
    run_child(request, program, argv, envp, groups, group_count, report_fd);
  }
  if (child < 0) child_fails(report_fd);
  close(report_fd);
  write_whole(status_fd, &child, sizeof child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) _exit(1);
  }
  write_whole(status_fd, &status, sizeof status);
  _exit(0);
}

Started start_watched(const StartRequest& request, char* const* argv, char* const* envp) {
  std::string program = resolve_program(request.argv[0]);
  int report[2], status[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Started{errno, -1, -1};
  if (pipe2(status, O_CLOEXEC) != 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return Started{error, -1, -1};
  }
  pid_t first = _Fork();
  if (first == 0) {
    close(report[0]);
    close(status[0]);
    pid_t watcher = _Fork();
    if (watcher == 0) run_watcher(request, program.c_str(), argv, envp, report[1], status[1]);
    if (watcher < 0) child_fails(report[1]);
    _exit(0);
  }
  int fork_error = errno;
  close(report[1]);
  close(status[1]);
  if (first < 0) {
    close(report[0]);
    close(status[0]);
    return Started{fork_error, -1, -1};
  }
  while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The report pipe reads end of file once the child executes; an errno
  // value when a fork or the child's preparation failed.
  int child_error = 0;
  ssize_t n = read_whole(report[0], &child_error, sizeof child_error);
  close(report[0]);
  pid_t child = -1;
  if (n != static_cast<ssize_t>(sizeof child_error)) {
    if (read_whole(status[0], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) child_error = ECHILD;
  }
  if (n == static_cast<ssize_t>(sizeof child_error) || child_error) {
    close(status[0]);
    return Started{child_error, -1, -1};
  }
  Started started;
  started.pid = child;
  started.status_fd = status[0];
  return started;
}

}  // namespace

Started start_process(const StartRequest& request) noexcept {
  if (request.argv.empty() || request.argv[0].empty()) return Started{EINVAL, -1, -1};
  try {
    if (alloc_fault::should_fail()) throw std::bad_alloc();
    std::vector<char*> argv = pointers(request.argv);
    char* const* envp = request.envp ? const_cast<char* const*>(request.envp) : environ;
    if (request.watched) return start_watched(request, argv.data(), envp);
    return request.user ? fork_and_switch(request, argv.data(), envp) : spawn(request, argv.data(), envp);
  } catch (const std::bad_alloc&) {
    return Started{ENOMEM, -1, -1};
  }
}

}  // namespace qx::proc
