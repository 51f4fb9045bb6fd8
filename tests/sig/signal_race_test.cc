// A delivery beside other work of the manager: pushes, pops and QXsigopt on
// another thread, a second signal, an exit function that pops its own
// array, a stack overflow, a console FIFO nobody reads. Every case runs in
// forked children, many times where timing decides.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "qx/sig.h"
#include "sig/sig_child.h"
#include "support/test_support.h"

namespace {

using sigtest::run_in_child;
using sigtest::say;

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000};
  ::nanosleep(&t, nullptr);
}

bool sigsegv_is_foreign() {
  struct sigaction current {};
  ::sigaction(SIGSEGV, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
}

void term_a(int) { say("[term a]"); }
void term_b(int) { say("[term b]"); }
void exit_a(int) { say("[exit a]"); }
void exit_b(int) { say("[exit b]"); }

QXSIGA g_a[] = {{SIGTERM, term_a}, {SIGUSR1, term_a}, {QXSIG_EXIT, exit_a}, {QXSIG_END, nullptr}};
QXSIGA g_b[] = {{SIGTERM, term_b}, {QXSIG_EXIT, exit_b}, {QXSIG_END, nullptr}};

// One report, each exit function at most once, never a report of the abort
// that ends the delivery, whatever another thread pushes and pops meanwhile.
TEST(SignalRace, ASignalWhileAnotherThreadPushesAndPops) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    auto run = run_in_child([round] {
      QXsig(QXSIG_PUSH, nullptr);
      std::thread churn([] {
        for (;;) {
          QXsig(QXSIG_PUSH, g_a);
          QXsig(QXSIG_PUSH, g_b);
          QXsig(QXSIG_POP, g_a);
          QXsig(QXSIG_POP, g_b);
        }
      });
      churn.detach();
      pause_ms(1 + round % 5);
      ::kill(::getpid(), SIGTERM);  // to whichever thread the kernel picks
      for (;;) pause_ms(100);
      return 0;
    });
    EXPECT_TRUE(run.aborted()) << run.status;
    EXPECT_EQ(count_of(run.err, "signal caught"), 1u) << run.err;
    EXPECT_EQ(count_of(run.err, "SIGABRT"), 0u) << run.err;
    EXPECT_LE(count_of(run.err, "[exit a]"), 1u) << run.err;
    EXPECT_LE(count_of(run.err, "[exit b]"), 1u) << run.err;
    if (HasFailure()) break;
  }
}

void exit_popping_itself(int);
QXSIGA g_self_popping[] = {{SIGTERM, term_a}, {QXSIG_EXIT, exit_popping_itself}, {QXSIG_END, nullptr}};
void exit_popping_itself(int) {
  say(QXsig(QXSIG_POP, g_self_popping) == QXSIG_OK ? "[popped]" : "[pop refused]");
}

TEST(SignalRace, AnExitFunctionThatPopsItsOwnArrayGivesNoSecondReport) {
  auto run = run_in_child([] {
    if (QXsig(QXSIG_PUSH, g_self_popping) != QXSIG_OK) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(run.aborted()) << run.status;
  EXPECT_EQ(count_of(run.err, "signal caught"), 1u) << run.err;
  EXPECT_EQ(count_of(run.err, "[term a]"), 1u) << run.err;
  EXPECT_NE(run.err.find("[pop refused]"), std::string::npos) << run.err;
}

// A caller's function that lets a second managed signal in: that signal
// takes its default action instead of a second report and second exit
// functions.
void term_letting_usr1_in(int) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  ::raise(SIGUSR1);
  say("[after usr1]");
}

TEST(SignalRace, ASecondSignalDuringADeliveryTakesItsDefaultAction) {
  auto run = run_in_child([] {
    static QXSIGA array[] = {
        {SIGTERM, term_letting_usr1_in}, {SIGUSR1, term_b}, {QXSIG_EXIT, exit_a}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGUSR1) << run.status << " " << run.err;
  EXPECT_EQ(run.err.find("[term b]"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[exit a]"), std::string::npos) << run.err;
}

// QXsigopt during a delivery changes nothing the handler reads: not from a
// caller's function inside the delivery (which here asks for no line at all
// and another name), and not from another thread that keeps setting them.
void term_changing_options(int) {
  QXsigopt(0x1000, "other");
  say("[options]");
}

TEST(SignalRace, QxsigoptBesideADeliveryKeepsTheReportAsPrepared) {
  auto inside = run_in_child([] {
    QXsigopt(0, "agent");
    static QXSIGA array[] = {{SIGTERM, term_changing_options}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(inside.aborted()) << inside.status;
  EXPECT_EQ(count_of(inside.err, "signal caught: SIGTERM"), 1u) << inside.err;
  EXPECT_EQ(count_of(inside.err, "%QXSIG-F-PROCESS, process agent, process id "), 1u) << inside.err;

  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    auto run = run_in_child([round] {
      QXsigopt(0, "agent");
      static QXSIGA array[] = {{SIGTERM, term_a}, {QXSIG_END, nullptr}};
      if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) return 3;
      std::thread options([] {
        for (int i = 0;; ++i) QXsigopt(i % 2 ? 0xC000 : 0x8000, "agent");  // rendered again each time
      });
      options.detach();
      pause_ms(1 + round % 3);
      ::raise(SIGTERM);
      return 4;
    });
    EXPECT_TRUE(run.aborted()) << run.status;
    EXPECT_EQ(count_of(run.err, "%QXSIG-F-PROCESS, process agent, process id "), 1u) << run.err;
    EXPECT_EQ(count_of(run.err, "signal caught: SIGTERM"), 1u) << run.err;
    if (HasFailure()) break;
  }
}

volatile int g_depth_limit = 1 << 30;

int recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit) return pad[0];
  return recurse(depth + 1) + pad[0];
}

void segv_function(int) { say("[segv]"); }
void segv_exit(int) { say("[exit segv]"); }

// A stack overflow is reported and the exit functions run, on the main
// thread and on another thread that pushed.
TEST(SignalRace, AStackOverflowIsReportedAndTheExitFunctionsRun) {
  if (sigsegv_is_foreign()) {
    GTEST_SKIP() << "SIGSEGV belongs to a handler of this build (AddressSanitizer's), which the manager leaves alone";
  }
  for (bool on_thread : {false, true}) {
    SCOPED_TRACE(on_thread ? "another thread" : "main thread");
    auto run = run_in_child([on_thread] {
      static QXSIGA array[] = {{SIGSEGV, segv_function}, {QXSIG_EXIT, segv_exit}, {QXSIG_END, nullptr}};
      auto overflow = [] {
        if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) ::_exit(3);
        recurse(0);
      };
      if (on_thread) {
        std::thread t(overflow);
        t.join();
      } else {
        overflow();
      }
      return 4;
    });
    EXPECT_TRUE(run.aborted()) << run.status;
    EXPECT_NE(run.err.find("[segv]%QXSIG-F-SIGNAL, signal caught: SIGSEGV  02"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[exit segv]"), std::string::npos) << run.err;
  }
}

// A console FIFO without a reader: the report is given up, the process ends.
TEST(SignalRace, AConsoleFifoWithoutAReaderDoesNotHoldTheProcess) {
  qxtest::TempDir dir;
  std::string fifo = dir.file("console");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string err = dir.file("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(e, STDERR_FILENO);
    ::setenv("QX_CONSOLE_FILE", fifo.c_str(), 1);
    static QXSIGA array[] = {{SIGINT, term_a}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) ::_exit(3);
    ::raise(SIGINT);
    ::_exit(4);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {  // a generous bound, never a measure
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) pause_ms(100);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the dying process hung on the console FIFO";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  EXPECT_NE(qxtest::read_file(err).find("signal caught: SIGINT"), std::string::npos);
}

}  // namespace
