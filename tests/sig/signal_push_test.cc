// QXsig's refusals and what they leave behind, QXsigmsg and QXsigopt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "common/alloc_fault.h"
#include "qx/sig.h"
#include "sig/sig_child.h"
#include "sig/signal_stack.h"
#include "support/test_support.h"

namespace {

using sigtest::run_in_child;
using sigtest::say;

// Both handlers only leave a marker, and the tests look for "[f]" or "[g]" in the child's standard
// error to learn which one ran.
void f(int) { say("[f]"); }
void g(int) { say("[g]"); }

// Each array ends with a QXSIG_END entry. A QXSIG_NOT_HANDLED entry marks its signal as left
// alone, and kTermLeftAlone's mark is what makes a later push of kTermHandled fail.
QXSIGA kTermLeftAlone[] = {{SIGTERM, QXSIG_NOT_HANDLED}, {QXSIG_END, nullptr}};
QXSIGA kTermHandled[] = {{SIGTERM, g}, {QXSIG_END, nullptr}};
QXSIGA kOutOfRange[] = {{QXSIG_MAX_SIGNAL + 1, f}, {QXSIG_END, nullptr}};
QXSIGA kZero[] = {{0, f}, {QXSIG_END, nullptr}};
QXSIGA kKill[] = {{SIGKILL, f}, {QXSIG_END, nullptr}};
QXSIGA kStop[] = {{SIGSTOP, QXSIG_IGNORE}, {QXSIG_END, nullptr}};
QXSIGA kKillLeftAlone[] = {{SIGKILL, QXSIG_NOT_HANDLED}, {QXSIG_END, nullptr}};
QXSIGA kNeverPushed[] = {{SIGINT, f}, {QXSIG_END, nullptr}};
// The first entry is accepted and the second, signal 99, is refused. The case that uses this array
// shows that the SIGTERM mark stays after the push fails.
QXSIGA kLeftAloneThenOutOfRange[] = {{SIGTERM, QXSIG_NOT_HANDLED}, {99, f}, {QXSIG_END, nullptr}};

// command is the raw code given to QXsig, so bad codes such as 3 and -7 can be tried. expected is
// the result that step must return.
struct Step {
  int command;
  QXSIGA* array;
  int expected;
};

// The steps of one case run in order in one child. report is a substring that must appear in that
// child's standard error.
struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* report;  // in standard error, or "" for none
};

// Each case gets its own child, so what one case leaves on the signal stack never reaches the
// next. For example, "pop twice" pushes, pops, then pops again, and only the third step may give
// -1.
TEST(SignalPush, RefusalsReportAndFail) {
  const Case cases[] = {
      {"left alone, then handled", {{1, kTermLeftAlone, 0}, {1, kTermHandled, -1}},
       "%QXSIG-F-SIGERR, signal manager error: signal (ie SIGKILL & SIGSTOP) cannot be caught:  15"},
      {"signal above the range", {{1, kOutOfRange, -1}},
       "signal manager error: Signal is outside of the range: 1 -  31"},
      {"signal 0", {{1, kZero, -1}}, "Signal is outside of the range: 1 -  31"},
      {"SIGKILL", {{1, kKill, -1}}, "cannot be caught:  9"},
      {"SIGSTOP", {{1, kStop, -1}}, "cannot be caught:  19"},
      {"SIGKILL left alone is accepted", {{1, kKillLeftAlone, 0}}, ""},
      {"pop of an array never pushed", {{2, kNeverPushed, -1}}, "can't find signal array to release:  "},
      {"pop twice", {{1, kNeverPushed, 0}, {2, kNeverPushed, 0}, {2, kNeverPushed, -1}},
       "can't find signal array to release:  "},
      {"a failed push still marks what it leaves alone", {{1, kLeftAloneThenOutOfRange, -1}, {1, kTermHandled, -1}},
       "cannot be caught:  15"},
      {"bad command", {{3, kTermHandled, -1}}, "signal manager error: invalid command code:  3"},
      {"negative command", {{-7, kTermHandled, -1}}, "invalid command code:  -7"},
      {"null array", {{1, nullptr, 0}, {2, nullptr, 0}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda's return value is the child's exit code: 0 when every step matched, otherwise the
    // 1-based number of the first step that did not, which the failure message shows.
    auto run = run_in_child([&] {
      int step = 0;
      for (const Step& s : c.steps) {
        ++step;
        // A step stops the run at the first mismatch, so a later step never runs on a stack left
        // in an unexpected state.
        if (QXsig(s.command, s.array) != s.expected) return step;
      }
      return 0;
    });
    EXPECT_EQ(run.exit_code(), 0) << "step that gave the wrong result";
    // An empty report means standard error must be entirely empty, as for a SIGKILL left alone or
    // a push and pop of a null array.
    if (*c.report) {
      EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// The bad array's SIGTERM entry comes before its refused SIGKILL entry. SIGTERM still reaching f
// shows that the failed push installed nothing, not even its entries that would have been
// accepted.
TEST(SignalPush, AFailedPushLeavesTheStackAsItWas) {
  auto run = run_in_child([] {
    static QXSIGA good[] = {{SIGTERM, f}, {QXSIG_END, nullptr}};
    static QXSIGA bad[] = {{SIGTERM, g}, {SIGKILL, g}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, good) != 0 || QXsig(QXSIG_PUSH, bad) != -1) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  EXPECT_EQ(run.err.find("[g]"), std::string::npos) << run.err;
  // "[f]" must come right before the report: the caller's function runs first, then the manager
  // writes its line and the process aborts.
  EXPECT_NE(run.err.find("[f]%QXSIG-F-SIGNAL"), std::string::npos) << run.err;
}

// QXsig from several threads at once: the manager's work never overlaps
// (seen from its installations, each made slow here), every push and pop
// succeeds and the stack stays whole.
std::atomic<int> g_installing{0};
std::atomic<bool> g_overlapped{false};
// The counter is the number of installations in progress. If fetch_add sees one already running,
// two calls overlapped. The sleep widens the window so that an overlap is likely to show.
int slow_sigaction(int signum, const struct sigaction* action, struct sigaction* old) {
  if (g_installing.fetch_add(1) > 0) g_overlapped = true;
  ::usleep(100);
  int rc = ::sigaction(signum, action, old);
  g_installing.fetch_sub(1);
  return rc;
}

TEST(SignalPush, ThreadsPushingAndPoppingAtOnceKeepTheStackWhole) {
  auto run = run_in_child([] {
    static QXSIGA base[] = {{SIGTERM, f}, {QXSIG_END, nullptr}};
    // own is static so the capture-free thread lambdas can reach it. Each thread pushes and pops
    // only its own row, so a pop never depends on another thread's entry.
    static QXSIGA own[4][2];
    if (QXsig(QXSIG_PUSH, base) != 0) return 3;
    // The slow installer is set after the base push, so only the threads' work goes through it.
    qx::sig::set_installer(slow_sigaction);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
      own[t][0] = {SIGTERM, g};
      own[t][1] = {QXSIG_END, nullptr};
      threads.emplace_back([t, &failures] {
        for (int i = 0; i < 100; ++i) {
          if (QXsig(QXSIG_PUSH, own[t]) != 0 || QXsig(QXSIG_POP, own[t]) != 0) ++failures;
        }
      });
    }
    for (auto& th : threads) th.join();
    if (failures) return 4;
    if (g_overlapped) return 5;
    ::raise(SIGTERM);
    return 6;
  });
  EXPECT_TRUE(run.aborted()) << "4: a push or pop failed, 5: two overlapped; " << run.status << " " << run.err;
  EXPECT_EQ(run.err.rfind("[f]%QXSIG-F-SIGNAL, signal caught: SIGTERM", 0), 0u) << run.err;
}

TEST(SignalPush, NoMemoryForTheEntryIsReported) {
  auto run = run_in_child([] {
    static QXSIGA array[] = {{SIGTERM, f}, {QXSIG_END, nullptr}};
    // Allocation is made to fail for the push, then disarmed at once so the pop that follows runs
    // normally. The pop's -1 shows the failed push left no entry.
    qx::alloc_fault::fail_after(0);
    int result = QXsig(QXSIG_PUSH, array);
    qx::alloc_fault::disarm();
    if (result != -1) return 3;
    return QXsig(QXSIG_POP, array) == -1 ? 0 : 4;  // nothing was pushed
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_NE(run.err.find("%QXSIG-F-NOMEMORY, no memory for a signal stack entry"), std::string::npos) << run.err;
}

void foreign(int) { say("[foreign]"); }

// The handler is installed with plain sigaction before the manager sees SIGTERM. The push still
// returns 0 but reports the signal and leaves it alone, so raising SIGTERM runs foreign, not f,
// and the child exits normally.
TEST(SignalPush, SomeoneElsesHandlerStaysAndIsReported) {
  auto run = run_in_child([] {
    struct sigaction own {};
    own.sa_handler = foreign;
    ::sigaction(SIGTERM, &own, nullptr);
    static QXSIGA array[] = {{SIGTERM, f}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) != 0) return 3;
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_NE(run.err.find("Signal controlled outsize of qxsig - not superceded 15"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[foreign]"), std::string::npos);
  EXPECT_EQ(run.err.find("[f]"), std::string::npos);
}

int refusing_sigaction(int, const struct sigaction*, struct sigaction*) {
  errno = EINVAL;
  return -1;
}

TEST(SignalPush, AFailedInstallationReportsTheNameSignalAndErrorText) {
  auto run = run_in_child([] {
    // This push installs the defaults while real installations still work. Only the later push
    // meets the refusing installer.
    QXsig(QXSIG_PUSH, nullptr);  // the defaults, before installations start failing
    qx::sig::set_installer(refusing_sigaction);
    static QXSIGA array[] = {{SIGUSR2, f}, {QXSIG_END, nullptr}};
    // The child exits 0 only if this push returns 0, so the failed installation is reported but
    // does not fail the push.
    return QXsig(QXSIG_PUSH, array);
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_NE(run.err.find("signal manager error: signal() failed setting QXsigoops  signal number: 12"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Invalid argument"), std::string::npos) << run.err;
}

// Any status with a nonzero low byte is read as its low seven bits, which drops the core bit:
// 0x0082 gives 2 and 0x0186 gives 6. A zero low byte keeps the whole value, so 0x0B00 and 256
// match no row. Every text is 59 characters long.
TEST(SignalMessage, StatusesAndSignals) {
  struct Row {
    int status;
    const char* text_start;  // null: no text
  };
  const Row rows[] = {
      {SIGINT, "SIGINT   06"},  {SIGILL, "SIGILL   01"},  {SIGSEGV, "SIGSEGV  02"},
      {SIGFPE, "SIGFPE   03"},  {SIGTERM, "SIGTERM  04"}, {SIGABRT, "SIGABRT  05"},
      {0x0082, "SIGINT   06"},  // a wait status with the core bit
      {0x0B00, nullptr},        // low byte zero: the whole value, no row
      {0x0186, "SIGABRT  05"},  {0, nullptr},  {1, nullptr}, {SIGUSR1, nullptr}, {SIGKILL, nullptr},
      {0x7F, nullptr},          {0xFF, nullptr}, {-1, nullptr}, {INT_MIN, nullptr}, {INT_MAX, nullptr},
      {256, nullptr},           {0x0800 + SIGTERM, "SIGTERM  04"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    const char* text = QXsigmsg(r.status, 0);
    if (!r.text_start) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).rfind(r.text_start, 0), 0u);
    EXPECT_EQ(std::strlen(text), 59u);
  }
}

// Every status of the wait range and beyond: a text exactly for the six rows.
TEST(SignalMessage, EveryStatus) {
  const int with_rows[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};
  auto expected_text = [&](int status) {
    // This mirrors that rule. -1 has low byte 0xFF, which gives 127 and no row. INT_MIN has a zero
    // low byte and stays INT_MIN, which matches no row either.
    int signum = (status & 0xFF) ? (status & 0x7F) : status;
    return std::find(std::begin(with_rows), std::end(with_rows), signum) != std::end(with_rows);
  };
  std::vector<int> statuses = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 0x7F};
  for (int s = -70000; s <= 70000; ++s) statuses.push_back(s);
  for (int status : statuses) {
    const char* text = QXsigmsg(status, 0);
    ASSERT_EQ(text != nullptr, expected_text(status)) << status;
    if (text) {
      ASSERT_EQ(std::strlen(text), 59u) << status;
    }
  }
}

TEST(SignalMessage, OptionsReportTheSignalAndANameFollows) {
  auto run = run_in_child([] {
    // Options 0x8000 make this call write the SIGNAL line, which has to be the first thing on
    // standard error.
    if (!QXsigmsg(SIGTERM, 0x8000)) return 3;
    QXsigopt(0, "agent");
    // After QXsigopt with options 0, the call still writes the name line but no signal line, so
    // "SIGINT" must not appear anywhere.
    if (QXsigmsg(0x0100 + SIGINT, 0)) return 0;  // the name line even without options
    return 4;
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.err.rfind("%QXSIG-F-SIGNAL, signal caught: SIGTERM  04", 0), 0u) << run.err;
  std::string name_line = "%QXSIG-F-PROCESS, process agent, process id " + std::string("");
  EXPECT_NE(run.err.find(name_line), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("SIGINT"), std::string::npos) << "options 0 reports no signal";
}

TEST(SignalMessage, ConcurrentCallsWhileTheNameChanges) {
  auto run = run_in_child([] {
    QXsigopt(0x1000, "a");  // no line, no console: only the name's copy is exercised
    std::thread reader([] {
      for (int i = 0; i < 2000; ++i) QXsigmsg(SIGINT, 0);
    });
    // The name alternates between a short value and a long one, while the reader thread keeps
    // calling QXsigmsg. The test passes only if the child exits 0, without a crash or an abort.
    for (int i = 0; i < 200; ++i) QXsigopt(0, i % 2 ? "a fairly long process name that needs the heap" : "b");
    reader.join();
    return 0;
  });
  EXPECT_EQ(run.exit_code(), 0) << run.err;
}

}  // namespace
