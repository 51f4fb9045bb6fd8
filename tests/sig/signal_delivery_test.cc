// What a managed signal does: the pushed functions newest first, the report
// on standard error and the console, the exit functions newest first, then
// the abort. Every case runs in a forked child.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <regex>
#include <string>

#include "common/alloc_fault.h"
#include "qx/msg.h"
#include "qx/sig.h"
#include "sig/sig_child.h"
#include "support/test_support.h"

namespace {

using sigtest::run_in_child;
using sigtest::say;

// Each handler writes a fixed marker, or its question-mark form when the signal number passed is
// not the expected one, so stderr shows both the call order and the argument.
void f_first(int s) { say(s == SIGTERM ? "[first 15]" : "[first ?]"); }
void f_second(int s) { say(s == SIGTERM ? "[second 15]" : "[second ?]"); }
void f_int(int s) { say(s == SIGINT ? "[f 2]" : "[f ?]"); }
void exit_first(int) { say("[exit first]"); }
void exit_second(int) { say("[exit second]"); }
void f_usr1(int) { say("[usr1]"); }
void f_segv(int) { say("[segv]"); }

// The row text ends the message, whose trailing blanks QXmsgf drops.
const char kSigintText[] = "SIGINT   06 OS/2 SIGINTR signal";

// The child returns 3 when the push fails and 4 when raise comes back, so only a handler that ends
// the process yields the abort status checked below.
TEST(SignalDelivery, SigintCallsTheFunctionReportsTheRowAndAborts) {
  auto run = run_in_child([] {
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) != QXSIG_OK) return 3;
    ::raise(SIGINT);
    return 4;
  });
  EXPECT_TRUE(run.aborted()) << run.status;
  // The function first, then the line QXmsgf would write: text, two blanks,
  // "Www Mmm dd yyyy hh:mm:ss", a blank, the newline.
  std::regex line(std::string(R"(^\[f 2\]%QXSIG-F-SIGNAL, signal caught: )") + kSigintText +
                  R"(  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \n$)");
  EXPECT_TRUE(std::regex_search(run.err, line)) << run.err;
}

// The newer array's function runs before the older one's, and exit functions run after the report
// line, newest first, whatever their place inside an array.
TEST(SignalDelivery, NewestArrayFirstThenExitFunctionsNewestFirst) {
  auto run = run_in_child([] {
    static QXSIGA older[] = {{SIGTERM, f_first}, {QXSIG_EXIT, exit_first}, {QXSIG_END, nullptr}};
    static QXSIGA newer[] = {{QXSIG_EXIT, exit_second}, {SIGTERM, f_second}, {QXSIG_END, nullptr}};
    // Any nonzero result from either push counts as failure.
    if (QXsig(QXSIG_PUSH, older) || QXsig(QXSIG_PUSH, newer)) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  std::regex order(R"(^\[second 15\]\[first 15\]%QXSIG-F-SIGNAL, signal caught: SIGTERM  04 .*\n\[exit second\]\[exit first\]$)");
  EXPECT_TRUE(std::regex_search(run.err, order)) << run.err;
}

// Popping the older array while the newer one is still pushed removes it from the middle of the
// stack.
TEST(SignalDelivery, AnArrayPoppedFromTheMiddleIsNoLongerCalled) {
  auto run = run_in_child([] {
    static QXSIGA older[] = {{SIGTERM, f_first}, {QXSIG_END, nullptr}};
    static QXSIGA newer[] = {{SIGTERM, f_second}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, older) || QXsig(QXSIG_PUSH, newer) || QXsig(QXSIG_POP, older)) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  EXPECT_NE(run.err.find("[second 15]%QXSIG-F-SIGNAL"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[first 15]"), std::string::npos) << run.err;
}

TEST(SignalDelivery, PoppingTheLastArrayLeavesTheDefaultReport) {
  auto run = run_in_child([] {
    static QXSIGA array[] = {{SIGTERM, f_first}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array) || QXsig(QXSIG_POP, array)) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  // rfind at position 0 asks whether stderr begins with the report, so no function output may
  // precede it.
  EXPECT_EQ(run.err.rfind("%QXSIG-F-SIGNAL, signal caught: SIGTERM  04", 0), 0u) << run.err;
}

TEST(SignalDelivery, IgnoreAndDefaultHandlersInstallTheCActions) {
  auto ignored = run_in_child([] {
    static QXSIGA array[] = {{SIGTERM, QXSIG_IGNORE}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGTERM);
    return 0;
  });
  // An ignored SIGTERM lets raise return, so the child exits 0 and writes nothing.
  EXPECT_EQ(ignored.exit_code(), 0);
  EXPECT_EQ(ignored.err, "");
  auto by_default = run_in_child([] {
    static QXSIGA array[] = {{SIGTERM, QXSIG_DEFAULT}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGTERM);
    return 0;
  });
  // The default action ends the child by SIGTERM itself, not by the manager's abort, and no report
  // is written.
  EXPECT_TRUE(WIFSIGNALED(by_default.status) && WTERMSIG(by_default.status) == SIGTERM);
  EXPECT_EQ(by_default.err, "");
}

TEST(SignalDelivery, ASignalWithoutARowGetsItsOwnText) {
  auto run = run_in_child([] {
    static QXSIGA array[] = {{SIGUSR1, f_usr1}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGUSR1);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  // With no row for SIGUSR1, dashes stand where a row's code would, followed by a text for the
  // signal itself.
  EXPECT_NE(run.err.find("[usr1]%QXSIG-F-SIGNAL, signal caught: SIGUSR1  -- User defined signal 1"), std::string::npos)
      << run.err;
}

TEST(SignalDelivery, ARealFaultIsReportedAsSigsegv) {
  struct sigaction current {};
  ::sigaction(SIGSEGV, nullptr, &current);
  // The manager keeps a SIGSEGV handler that is already installed, whether it uses SA_SIGINFO or
  // is a function of its own, so this case cannot be observed and is skipped.
  if ((current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)) {
    GTEST_SKIP() << "SIGSEGV belongs to a handler of this build (AddressSanitizer's), which the manager leaves alone";
  }
  auto run = run_in_child([] {
    static QXSIGA array[] = {{SIGSEGV, f_segv}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    // A page that may not be touched: a fault of the hardware, not of the language.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 5;
    // The volatile read keeps the load from being dropped, so the fault happens here.
    return *static_cast<volatile int*>(page);
  });
  EXPECT_TRUE(run.aborted());
  EXPECT_NE(run.err.find("[segv]%QXSIG-F-SIGNAL, signal caught: SIGSEGV  02"), std::string::npos) << run.err;
}

// The process id is the reporting process's own, also in a child forked
// after the reports were rendered.
TEST(SignalDelivery, ProcessNameLineCarriesTheIdOfTheProcessThatCaughtIt) {
  auto run = run_in_child([] {
    // Naming the process makes the report include the PROCESS line checked below.
    QXsigopt(0, "agent");
    static QXSIGA array[] = {{SIGTERM, f_first}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    // The grandchild raises the signal, so its report must carry its own pid, not the pid of the
    // process that pushed the array.
    pid_t child = ::fork();
    if (child == 0) {
      ::raise(SIGTERM);
      ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    char expected[64];
    // The intermediate child writes the line the grandchild should have produced to the same
    // inherited stderr, ending in the two blanks that precede the date.
    snprintf(expected, sizeof expected, "%%QXSIG-F-PROCESS, process agent, process id %d  ", static_cast<int>(child));
    say(expected);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT ? 0 : 5;
  });
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  // The last occurrence is the child's own copy; finding that same text earlier proves the
  // grandchild's report carried the grandchild's pid.
  size_t expected_at = run.err.rfind("%QXSIG-F-PROCESS");
  ASSERT_NE(expected_at, std::string::npos);
  std::string expected = run.err.substr(expected_at);
  size_t reported_at = run.err.find(expected);
  EXPECT_LT(reported_at, expected_at) << run.err;
}

TEST(SignalDelivery, ConsoleFileGetsTheRecord) {
  qxtest::TempDir dir;
  std::string console = dir.file("console.log");
  auto run = run_in_child([&] {
    ::setenv("QX_CONSOLE_FILE", console.c_str(), 1);
    QXsigopt(0, "agent");
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  ASSERT_TRUE(run.aborted());
  std::string pid = std::to_string(::getpid());  // replaced below by the child's own
  // The file must hold two records, message numbers 1 and 4, each with a millisecond timestamp and
  // a bracketed pid; the three captured pids must all match.
  std::regex records(std::string(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[([0-9]+)\] QXSIG F 1 %QXSIG-F-SIGNAL, signal caught: SIGINT   06 OS/2 SIGINTR signal\n)") +
                     R"([0-9-]{10} [0-9:.]{12} \[([0-9]+)\] QXSIG F 4 %QXSIG-F-PROCESS, process agent, process id ([0-9]+)\n$)");
  std::smatch m;
  std::string text = qxtest::read_file(console);
  ASSERT_TRUE(std::regex_match(text, m, records)) << text;
  EXPECT_EQ(m[1], m[2]);
  EXPECT_EQ(m[2], m[3]);
}

TEST(SignalDelivery, SyslogSocketGetsOneDatagram) {
  qxtest::TempDir dir;
  std::string path = dir.file("log");
  int sock = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  // The socket is bound before the fork, so the datagram waits in its queue after the child has
  // died.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto run = run_in_child([&] {
    ::unsetenv("QX_CONSOLE_FILE");
    ::setenv("QX_CONSOLE_SYSLOG_SOCKET", path.c_str(), 1);
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  ASSERT_TRUE(run.aborted());
  char buf[1024];
  // MSG_DONTWAIT makes an empty queue fail at once rather than hang the test.
  ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
  ::close(sock);
  ASSERT_GT(n, 0);
  // The datagram carries a priority prefix, a syslog-style timestamp, the tag with a pid and the
  // first record, with no trailing newline.
  std::regex datagram(R"(^<10>[A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} QXSIG\[[0-9]+\]: 1 %QXSIG-F-SIGNAL, signal caught: SIGINT   06 OS/2 SIGINTR signal$)");
  std::string text(buf, static_cast<size_t>(n));
  EXPECT_TRUE(std::regex_match(text, datagram)) << text;
}

// QXmsgf's switches hold inside the handler too.
int refuse_line(char*) { return 1; }

TEST(SignalDelivery, OutputSwitchesAreHonoured) {
  qxtest::TempDir dir;
  std::string console = dir.file("console.log");
  auto verified = run_in_child([&] {
    ::setenv("QX_CONSOLE_FILE", console.c_str(), 1);
    // The verify procedure refuses every line by returning 1, which suppresses the stderr line but
    // leaves the console record.
    QXmsgfSetVerifyProc(refuse_line);
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  EXPECT_EQ(verified.err, "[f 2]");  // the line suppressed, not the console
  EXPECT_NE(qxtest::read_file(console).find("signal caught: SIGINT"), std::string::npos);

  // The second child removes the first run's file so that its absence afterwards shows the console
  // file was never opened.
  auto to_stdout = run_in_child([&] {
    ::unlink(console.c_str());
    ::setenv("QX_CONSOLE_FILE", console.c_str(), 1);
    ToggleSTDOUTOption(1);
    ToggleSuppressConsole(1);
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  EXPECT_EQ(to_stdout.out.rfind("%QXSIG-F-SIGNAL, signal caught: SIGINT", 0), 0u) << to_stdout.out;
  EXPECT_EQ(::access(console.c_str(), F_OK), -1) << "console suppressed, and its file not even created";
}

TEST(SignalDelivery, OptionsWordWithoutLineOrConsoleReportsNothing) {
  auto run = run_in_child([] {
    // With this options word, only the pushed function's marker reaches stderr.
    QXsigopt(0x1000, nullptr);
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  EXPECT_EQ(run.err, "[f 2]");
}

TEST(SignalDelivery, DiagnosticsTraceTheStackAndSuffixTheLine) {
  qxtest::TempDir dir;
  std::string trace = dir.file("trace");
  auto run = run_in_child([&] {
    ::setenv("QX_QXIDEBUG", "1", 1);
    ::setenv("QX_TRACE_FILE", trace.c_str(), 1);
    static QXSIGA array[] = {{SIGINT, f_int}, {QXSIG_END, nullptr}};
    if (QXsig(QXSIG_PUSH, array)) return 3;
    ::raise(SIGINT);
    return 4;
  });
  EXPECT_TRUE(run.aborted());
  std::string traced = qxtest::read_file(trace);
  // These fragments must appear in the trace file: the dump of the pushed chain and the note on
  // installing the handler for signal 2.
  for (const char* expected : {"DumpChain entry", "no USRSIGA anchor initialized", "encountered USRSIGA entry at 0x",
                               "   sel QXSIGA_ptr 0x", "       sel signum 0x2", "DumpChain exit",
                               "signal: 2 set to: QXsigoops by application"}) {
    EXPECT_NE(traced.find(expected), std::string::npos) << expected;
  }
  // With diagnostics on, the stderr line ends in a time and, after a bar, a source tag.
  EXPECT_TRUE(std::regex_search(run.err, std::regex(R"([0-9]{2}:[0-9]{2}:[0-9]{2}  \| common\\src\\qxsig_[0-9]+\n$)")))
      << run.err;
}

}  // namespace
