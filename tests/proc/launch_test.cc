// Launching real processes: exit codes, waits and time-outs, the handed-over
// process, environment, directory, descriptors, detaching and priorities.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>
#include <cstdlib>
#include <string>
#include <thread>

#include "proc/child_wait.h"
#include "proc/proc_fixture.h"
#include "qx/proc.h"

namespace {

using qxproctest::eventually;
using qxproctest::file_text;

// Returns NewProcess's result: the child's exit code when waited, otherwise 0 or an errno value.
int run(const std::string& line, uint32_t wait = QX_WAIT_FOREVER, uint32_t flags = 0, const char* dir = nullptr,
        const char* env = nullptr, QX_PROCESS_INFORMATION* info = nullptr) {
  return NewProcess(flags, line.c_str(), dir, nullptr, env, nullptr, wait, info, 0);
}

TEST(Launch, ResultsOfRealProcesses) {
  struct {
    const char* line;
    int rc;
  } cases[] = {
      {"/bin/true", 0},
      {"/bin/false", 1},
      {"true", 0},                      // found on PATH
      {"sh -c 'exit 7'", 7},
      {"sh -c 'kill -9 $$'", 128 + SIGKILL},
      {"/no/such/program", ENOENT},
      {"no-such-program-anywhere", ENOENT},
      {"", EINVAL},
      {"sh -c 'open", EINVAL},
  };
  // A child killed by a signal reads as 128 plus the signal, 137 for SIGKILL; a missing program is
  // ENOENT whether given as a path or looked up on PATH; an empty line or an unclosed quote is
  // EINVAL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.rc);
  }
  // A null line is refused as EINVAL.
  EXPECT_EQ(NewProcess(0, nullptr, nullptr, nullptr, nullptr, nullptr, QX_WAIT_FOREVER, nullptr, 0), EINVAL);
}

TEST(Launch, QxlaunchJoinsProgramAndArguments) {
  // Null and empty argument texts are both accepted; the view form also reports a missing program
  // at once rather than returning 0.
  EXPECT_EQ(qxlaunch("/bin/sh", "-c 'exit 3'"), 3);
  EXPECT_EQ(qxlaunch("/bin/true", nullptr), 0);
  EXPECT_EQ(qxlaunch("/no/such/program", ""), ENOENT);
  EXPECT_EQ(qxlaunch_view("/no/such/program", ""), ENOENT);
}

TEST(Launch, ArgumentsArriveWithoutAShell) {
  qxtest::TempDir dir;
  std::string out = dir.file("args");
  // printf would expand nothing: $HOME and * stay as written.
  std::string line = "sh -c 'printf \"%s|\" \"$@\" > " + out + "' sh '$HOME' '*' \"a b\" it\\'s";
  ASSERT_EQ(run(line), 0);
  EXPECT_EQ(file_text(out), "$HOME|*|a b|it's|");
}

TEST(Launch, WaitingTimesOutWith258AndLeavesNoZombie) {
  qxtest::TempDir dir;
  std::string pid_file = dir.file("pid");
  // The child writes its pid and outlives the one-second wait.
  std::string line = "sh -c 'echo $$ > " + pid_file + "; exec sleep 2'";
  // The one-second wait ends with QX_WAIT_TIMEOUT while the child is still running.
  EXPECT_EQ(run(line, 1), QX_WAIT_TIMEOUT);
  ASSERT_TRUE(eventually([&] { return !file_text(pid_file).empty(); }));
  pid_t pid = std::atoi(file_text(pid_file).c_str());
  // process_gone fails for a zombie, so this holds only once the abandoned child has been reaped
  // after it ended.
  EXPECT_TRUE(eventually([&] { return qxproctest::process_gone(pid); })) << "still a zombie";
}

TEST(Launch, NoWaitReturnsAtOnceAndTheProcessIsReaped) {
  qxtest::TempDir dir;
  std::string pid_file = dir.file("pid");
  // QX_WAIT_NONE returns 0 without waiting, yet the child must still be reaped once it ends.
  EXPECT_EQ(run("sh -c 'echo $$ > " + pid_file + "'", QX_WAIT_NONE), 0);
  ASSERT_TRUE(eventually([&] { return !file_text(pid_file).empty(); }));
  pid_t pid = std::atoi(file_text(pid_file).c_str());
  EXPECT_TRUE(eventually([&] { return qxproctest::process_gone(pid); }));

  std::string view_file = dir.file("view");
  EXPECT_EQ(qxlaunch_view("/bin/sh", ("-c 'echo $$ > " + view_file + "'").c_str()), 0);
  ASSERT_TRUE(eventually([&] { return !file_text(view_file).empty(); }));
  pid = std::atoi(file_text(view_file).c_str());
  EXPECT_TRUE(eventually([&] { return qxproctest::process_gone(pid); }));
}

TEST(Launch, WaitWithLimitGivesTheExitCodeOfAProcessThatEndsInTime) {
  EXPECT_EQ(run("sh -c 'exit 5'", 30), 5);
}

TEST(Launch, ProcessInformationHandsTheProcessOver) {
  QX_PROCESS_INFORMATION info{};
  // With an info block the call returns 0 rather than the exit code and leaves reaping to the
  // caller.
  ASSERT_EQ(run("sh -c 'exit 9'", QX_WAIT_FOREVER, 0, nullptr, nullptr, &info), 0);
  EXPECT_GE(info.process_handle, 0);
  EXPECT_EQ(info.thread_handle, -1);
  EXPECT_EQ(info.thread_id, info.process_id);
  // The handle is a descriptor that is close-on-exec and becomes readable when the process ends,
  // so poll waits for the end; the caller still reaps with waitpid and closes the handle.
  EXPECT_EQ(fcntl(info.process_handle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  pollfd fd{info.process_handle, POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 30000), 1);
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(info.process_id), &status, 0), static_cast<pid_t>(info.process_id));
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(close(info.process_handle), 0);
}

TEST(Launch, EnvironmentBlockBecomesTheChildsEnvironment) {
  qxtest::TempDir dir;
  std::string out = dir.file("env");
  const char* extra[] = {"QX_CHILD_SEES=yes", nullptr};
  char* block = NewEnvironmentBlock(extra, 0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(run("sh -c 'echo \"$QX_CHILD_SEES\" > " + out + "'", QX_WAIT_FOREVER, 0, nullptr, block), 0);
  // The block is freed only after run returns, since the child was started from it.
  FreeEnvironmentBlock(block);
  EXPECT_EQ(file_text(out), "yes");

  // Without a block the child has the caller's environment.
  ASSERT_EQ(run("sh -c 'echo \"${QX_CHILD_SEES-unset}\" > " + out + "'"), 0);
  EXPECT_EQ(file_text(out), "unset");
}

TEST(Launch, DirectoryIsTheChildsWorkingDirectory) {
  qxtest::TempDir dir;
  std::string out = dir.file("cwd");
  // pwd in the child reports the resolved path, so it is compared with realpath of the temporary
  // directory.
  ASSERT_EQ(run("sh -c 'pwd > " + out + "'", QX_WAIT_FOREVER, QX_LAUNCH_DIRECTORY, dir.path().c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(file_text(out), real);
  // A directory is used even with flags 0, and a missing one fails with ENOENT.
  EXPECT_EQ(run("/bin/true", QX_WAIT_FOREVER, 0, "/no/such/dir"), ENOENT);
}

TEST(Launch, ChildInheritsOnlyTheStandardDescriptors) {
  int leaky = open("/dev/null", O_RDONLY);  // not close-on-exec on purpose
  ASSERT_GE(leaky, 3);
  QX_PROCESS_INFORMATION info{};
  // A wait of 0 returns at once with the process handed over, so its descriptor table can be read
  // while it sleeps.
  ASSERT_EQ(run("sleep 30", 0, 0, nullptr, nullptr, &info), 0);
  close(leaky);
  std::vector<std::string> fds;
  // The child must hold only 0, 1 and 2, although `leaky` was open in the caller when it started.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(info.process_id) + "/fd")) {
    fds.push_back(entry.path().filename());
  }
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  // Killed, reaped and its handle closed, since the handed-over process is this test's to clean
  // up.
  kill(static_cast<pid_t>(info.process_id), SIGKILL);
  waitpid(static_cast<pid_t>(info.process_id), nullptr, 0);
  close(info.process_handle);
}

// A status line of /proc/PID/status ("SigIgn:\t0000000000000000").
std::string status_field(pid_t pid, const std::string& field) {
  std::string text = qxtest::read_file("/proc/" + std::to_string(pid) + "/status");
  size_t at = text.find("\n" + field + ":\t");
  if (at == std::string::npos) return "";
  // Skips the newline, the name, the colon and the tab: for SigIgn that is 6 + 3 = 9 characters.
  at += field.size() + 3;
  return text.substr(at, text.find('\n', at) - at);
}

// Whatever the caller ignores or blocks, the child starts with every
// disposition at its default and nothing blocked: also glibc's own signals
// 32 and 33, and also through the user-switching start.
TEST(Launch, ChildStartsWithDefaultDispositionsAndNothingBlocked) {
  struct {
    const char* name;
    bool as_user;
  } cases[] = {{"spawned", false}, {"switched to another user", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && geteuid() != 0) continue;
    // The signal changes are made in a forked tester so that this test process keeps its own
    // dispositions and mask.
    pid_t tester = fork();
    if (tester == 0) {
      signal(SIGPIPE, SIG_IGN);
      signal(SIGUSR1, SIG_IGN);
      signal(SIGRTMIN + 3, SIG_IGN);
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGUSR2);
      sigaddset(&blocked, SIGTERM);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      QX_PROCESS_INFORMATION info{};
      // The user-switching start targets uid 65534 and runs only as root, as checked above.
      int rc = c.as_user ? NewProcessAsUser(65534, 0, "sleep 30", nullptr, nullptr, 0, &info, nullptr, 0)
                         : NewProcess(0, "sleep 30", nullptr, nullptr, nullptr, nullptr, 0, &info, 0);
      // _exit rather than exit, so the forked copy runs none of the parent's exit handlers or
      // stdio flushes.
      if (rc != 0) _exit(10);
      auto pid = static_cast<pid_t>(info.process_id);
      std::string ignored = status_field(pid, "SigIgn");
      std::string blocked_now = status_field(pid, "SigBlk");
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      // /proc prints each mask as 16 hexadecimal digits, so all zeros means no signal is ignored
      // or blocked.
      if (ignored != "0000000000000000") {
        fprintf(stderr, "SigIgn %s\n", ignored.c_str());
        _exit(11);
      }
      _exit(blocked_now == "0000000000000000" ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no start, 11: a signal ignored, 12: a signal blocked";
  }
}

// Has pthread_create's signature and always fails with EAGAIN, as when no thread can be made.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// When no thread can be made to reap them (threads exhausted), launches
// that may leave their child unwaited still leave this process nothing to
// reap: no child of it remains, running or zombie. Results stay as they are.
TEST(Launch, WithoutAReaperThreadNoChildIsLeftToThisProcess) {
  qxtest::TempDir dir;
  std::string view_file = dir.file("view"), slow_file = dir.file("slow");
  pid_t tester = fork();
  if (tester == 0) {
    qx::proc::set_thread_starter(refuse_thread);  // a fresh process: its reaper is not started yet
    int wrong = 0;
    if (qxlaunch_view("/bin/sh", ("-c 'echo $$ > " + view_file + "; exec sleep 1'").c_str()) != 0) wrong |= 1;
    if (run("sh -c 'echo $$ > " + slow_file + "; exec sleep 3'", 1) != QX_WAIT_TIMEOUT) wrong |= 2;
    if (run("sh -c 'exit 5'", 30) != 5) wrong |= 4;
    if (run("/no/such/program", QX_WAIT_NONE) != ENOENT) wrong |= 8;
    if (run("sh -c 'exit 6'") != 6) wrong |= 16;  // waited without limit: an ordinary child
    errno = 0;
    // waitpid(-1) with WNOHANG fails with ECHILD only when this process has no child at all,
    // running or zombie.
    if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) wrong |= 32;
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 view, 2 time-out, 4 exit code, 8 no program, 16 forever, 32 a child left";
  // Both processes ran.
  EXPECT_TRUE(eventually([&] { return !file_text(view_file).empty() && !file_text(slow_file).empty(); }));
}

TEST(Launch, DetachedChildHasItsOwnSessionAndNullStreams) {
  qxtest::TempDir dir;
  std::string out = dir.file("detached");
  // Field 6 of /proc/PID/stat is the session id; the shell prints it, its own pid and where its
  // descriptors 0 and 2 lead.
  std::string line = "sh -c 'echo $(cut -d\" \" -f6 /proc/$$/stat) $$ $(readlink /proc/$$/fd/0) "
                     "$(readlink /proc/$$/fd/2) > " + out + "'";
  ASSERT_EQ(run(line, QX_WAIT_FOREVER, QX_LAUNCH_DETACHED), 0);
  std::string text = file_text(out);
  std::string session = text.substr(0, text.find(' '));
  std::string rest = text.substr(text.find(' ') + 1);
  std::string pid = rest.substr(0, rest.find(' '));
  // A session id equal to the pid means the child leads a session of its own.
  EXPECT_EQ(session, pid) << text;
  EXPECT_EQ(rest.substr(rest.find(' ') + 1), "/dev/null /dev/null");
}

TEST(Launch, PriorityWordsSetTheNiceValue) {
  struct {
    uint32_t flags;
    int nice;
  } cases[] = {{QX_LAUNCH_LOW, 19}, {QX_LAUNCH_HIGH, -10}, {QX_LAUNCH_REALTIME, -20}, {QX_LAUNCH_NORMAL, 0}};
  if (geteuid() != 0) GTEST_SKIP() << "raising priority needs root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nice);
    QX_PROCESS_INFORMATION info{};
    ASSERT_EQ(run("sleep 30", 0, c.flags, nullptr, nullptr, &info), 0);
    // getpriority may rightly return -1, so errno is cleared before the call.
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, info.process_id), c.nice);
    kill(static_cast<pid_t>(info.process_id), SIGKILL);
    waitpid(static_cast<pid_t>(info.process_id), nullptr, 0);
    close(info.process_handle);
  }
}

TEST(Launch, RefusedPriorityStillStartsTheProcessAndIsTraced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop privilege";
  qxproctest::TraceCapture trace;
  // as_nobody forks, so the child inherits the trace file setting, and TraceCapture's directory is
  // open to all so the unprivileged child can write into it.
  int rc = qxproctest::as_nobody([] { return run("sh -c 'exit 4'", QX_WAIT_FOREVER, QX_LAUNCH_HIGH); });
  EXPECT_EQ(rc, 4);
  // The refused priority is traced, yet the process runs and its exit code 4 comes back.
  EXPECT_TRUE(trace.contains(">Priority -10 refused"));
}

TEST(Launch, ThreadsLaunchingAtOnceEachGetTheirOwnChildsCode) {
  // Abandoned children reaped meanwhile must never take a waiter's child.
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Codes run from 0 to 79 with none repeated, so a child's code given to another thread's
        // waiter shows as a mismatch.
        int code = t * kRounds + i;
        if (run("sh -c 'exit " + std::to_string(code) + "'") != code) ++wrong[t];
        // Leaves a child unwaited in every round, so abandoned children are reaped while other
        // threads are still waiting on theirs.
        qxlaunch_view("/bin/true", "");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Launch, TracesTheCallAndTheStart) {
  qxproctest::TraceCapture trace;
  ASSERT_EQ(NewProcess(QX_LAUNCH_TITLE, "/bin/true", nullptr, "My job", nullptr, nullptr, QX_WAIT_FOREVER, nullptr,
                       1),
            0);
  // Flags 0x00000080 is QX_LAUNCH_TITLE, and QX_WAIT_FOREVER is traced as Wait=-1.
  EXPECT_TRUE(trace.contains("NewProc: >Cmd(/bin/true) Flags=0x00000080 Dir='-none-', Title='My job', Wait=-1"));
  EXPECT_TRUE(trace.contains("NewProc: >CreateProcess: cmd(/bin/true) pid(0x"));
}

}  // namespace
