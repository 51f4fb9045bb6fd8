/*
 * Shares the installation directory through the user shares of the net program, which runs without
 * a shell. create_share checks QXIGLBL0000 and QX_NET_PROGRAM, then runs "usershare list" to learn
 * whether the share exists. It then runs "usershare add", which also replaces an existing share.
 * listed matches the share name against the lines of the list. run_program starts the program with
 * posix_spawn and gathers its output through a pipe. One deadline governs both that reading and
 * reap's wait for the exit. Every failure ends as -1 or 0 rather than an exception.
 */
#include "frame/velshare.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "common/ascii.h"
#include "common/logical.h"
#include "frame/frame_internal.h"

extern char** environ;

namespace qx::velshare {
namespace {

// Used only for deadlines, so changes to the wall clock cannot stretch or cut a wait.
long long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reaps `pid`, killing it first when it is still running at `deadline`.
int reap(pid_t pid, long long deadline) {
  // Polls every 2 ms with WNOHANG so the deadline can be checked. A normal exit gives its status
  // (exit(3) gives 3); death by a signal gives -1.
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    if (monotonic_ms() >= deadline) {
      ::kill(pid, SIGKILL);
      // After SIGKILL this blocks until the child is reaped, so no zombie is left behind.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    ::usleep(2000);
  }
}

// `ok` records whether init succeeded, so destroy runs only on initialized actions, on every
// return path.
struct FileActions {
  posix_spawn_file_actions_t actions;
  bool ok = posix_spawn_file_actions_init(&actions) == 0;
  ~FileActions() {
    if (ok) posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& args, std::string* out,
                int seconds) noexcept {
  try {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `words`, which must outlive posix_spawn; data() gives the non-const char*
    // that argv needs.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of the child except the copy that dup2 makes at descriptor
    // 1, which does not inherit the flag.
    if (out && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    FileActions fa;
    if (!fa.ok) return -1;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    if (out) {
      posix_spawn_file_actions_adddup2(&fa.actions, pipe_fds[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, uses the path exactly as given, with no PATH search.
    int rc = posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ);
    // The parent's write end is closed so that read sees end of file once the child exits, instead
    // of waiting out the deadline.
    if (out) ::close(pipe_fds[1]);
    if (rc != 0) {
      if (out) ::close(pipe_fds[0]);
      return -1;
    }
    // One deadline covers both reading and reaping, so with 30 seconds the whole run takes at most
    // about 30 seconds, not 30 for each step.
    const long long deadline = monotonic_ms() + 1000LL * seconds;
    if (out) {
      out->clear();
      char buf[4096];
      for (;;) {
        long long left = deadline - monotonic_ms();
        if (left <= 0) break;
        pollfd p{pipe_fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout or a poll error stops reading; an interrupted poll is retried with the time
        // that is left.
        if (ready <= 0) break;
        ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once kMaxOutput bytes are held, room is 0, and later output is read and dropped so the
        // child never blocks on a full pipe.
        size_t room = kMaxOutput - out->size();
        out->append(buf, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
      }
      ::close(pipe_fds[0]);
    }
    return reap(pid, deadline);
  } catch (...) {
    return -1;
  }
}

// Splits on '\n'; a last line without a newline is still examined. Lengths are compared first, so
// "VELSHARE$X" does not match "VELSHARE$".
bool listed(const std::string& list_output, const std::string& share) noexcept {
  size_t at = 0;
  while (at < list_output.size()) {
    size_t nl = list_output.find('\n', at);
    if (nl == std::string::npos) nl = list_output.size();
    std::string_view line(list_output.data() + at, nl - at);
    at = nl + 1;
    if (line.size() != share.size()) continue;
    bool same = true;
    for (size_t i = 0; i < line.size() && same; ++i) same = ascii::to_upper(line[i]) == ascii::to_upper(share[i]);
    if (same) return true;
  }
  return false;
}

int create_share() noexcept {
  try {
    std::optional<std::string> dir = logical_value("QXIGLBL0000");
    // Without the logical, no share is attempted.
    if (!dir) return 0;
    // An absolute path, so that the value can never read as an option of net;
    // no line break, which would add lines of its own to the share's
    // definition file (a "guest_ok=y" after the path).
    if (dir->empty() || (*dir)[0] != '/' || dir->size() >= PATH_MAX) {
      if (debug_enabled()) debug_printf("CreateVelShare: QXIGLBL0000 is not an absolute path: %s", dir->c_str());
      return 0;
    }
    if (dir->find_first_of("\n\r") != std::string::npos) {
      if (debug_enabled()) debug_printf("CreateVelShare: QXIGLBL0000 holds a line break: refused");
      return 0;
    }
    // The program is run as named, never looked for in the current directory.
    std::optional<std::string> net = logical_value("QX_NET_PROGRAM");
    // An empty QX_NET_PROGRAM counts as unset, so `program` is never empty when its first
    // character is read.
    std::string program = net && !net->empty() ? *net : kDefaultNetProgram;
    if (program[0] != '/') {
      if (debug_enabled()) debug_printf("CreateVelShare: QX_NET_PROGRAM is not an absolute path: %s", program.c_str());
      return 0;
    }
    // "net usershare info" answers 0 for a share that is not there, so the
    // list decides. "add" replaces an existing share in one step, and leaves
    // it as it was when it refuses the new definition: nothing is deleted.
    std::string list;
    int listed_status = run_program(program, {"usershare", "list"}, &list);
    // Any status other than 0, including -1 from a failed start or a timeout, means that user
    // shares cannot be used, and nothing is added.
    if (listed_status != 0) {
      if (debug_enabled()) {
        debug_printf("CreateVelShare: %s usershare list failed: user shares are not available", program.c_str());
      }
      return 0;
    }
    // `existed` only shapes the debug message when the add is refused.
    bool existed = listed(list, kShareName);
    int added = run_program(program, {"usershare", "add", kShareName, *dir, kRemark, kAcl, "guest_ok=n"});
    if (added != 0) {
      if (debug_enabled()) {
        debug_printf("CreateVelShare: %s usershare add %s refused%s", program.c_str(), kShareName,
                     existed ? "; the share that was there stays" : "");
      }
      return 0;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace qx::velshare
