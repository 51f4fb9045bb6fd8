// QXmsgf: the finished line, the ring, the switches and the console record.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_fixture.h"
#include "qx/msg.h"

namespace {

constexpr uint32_t kTwo = QX_MSGCODE(57, 2, QX_SEV_ERROR);
constexpr uint32_t kPlain = QX_MSGCODE(57, 1, QX_SEV_ERROR);
// Matches the stamp QXmsgf puts after the text: day and month names, a day padded with a blank,
// the year and the time.
const char* const kStamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d";

// Each test gets its own console file. It starts with stdout output off, console suppression off
// and no verify procedure. TearDown clears the procedure and suppression again because both are
// set through global calls.
class QxmsgfTest : public qxtest::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    console_.emplace("QX_CONSOLE_FILE", dir_.file("console.log").c_str());
    ToggleSTDOUTOption(0);
    ToggleSuppressConsole(0);
    QXmsgfSetVerifyProc(nullptr);
  }
  void TearDown() override {
    QXmsgfSetVerifyProc(nullptr);
    ToggleSuppressConsole(0);
    CatalogueTest::TearDown();
  }
  std::string console() { return qxtest::read_file(dir_.file("console.log")); }

  std::optional<qxtest::ScopedEnv> console_;
};

TEST_F(QxmsgfTest, WritesTextTwoBlanksStampBlankNewline) {
  qxtest::CaptureFd err(2);
  // Flag 0x8002 carries two inserts and writes the line. The slot keeps the text with one newline,
  // while stderr gets the text, two blanks, the stamp, a blank and the newline.
  char* slot = QXmsgf(2, 10, "common/src/t", kTwo, 0x8002, QX_INS(7), QX_INS("x"));
  std::string line = err.take();
  EXPECT_STREQ(slot, "%QXTEST-E-TWO, first 7 second x\n");
  EXPECT_TRUE(std::regex_match(line, std::regex(std::string("%QXTEST-E-TWO, first 7 second x  ") + kStamp + " \n")))
      << line;
}

TEST_F(QxmsgfTest, PassesTwelveInsertsAtMost) {
  qxtest::compile_catalogue(dir_.path(), "FAC001",
                            ".FACILITY QXTEST 57\n.SEVERITY ERROR\n"
                            "MANY %d %d %d %d %d %d %d %d %d %d %d %d\n.END\n");
  // Releasing the held catalogues makes the next lookup read the recompiled FAC001.
  qx::msg::release_catalogues();
  // 0x000D asks for 13 inserts, but only twelve reach the text.
  char* slot = QXmsgf(2, 1, "t", QX_MSGCODE(57, 1, QX_SEV_ERROR), 0x000D, QX_INS(1), QX_INS(2), QX_INS(3), QX_INS(4),
                      QX_INS(5), QX_INS(6), QX_INS(7), QX_INS(8), QX_INS(9), QX_INS(10), QX_INS(11), QX_INS(12),
                      QX_INS(13));
  EXPECT_STREQ(slot, "%QXTEST-E-MANY, 1 2 3 4 5 6 7 8 9 10 11 12\n");
}

TEST_F(QxmsgfTest, PreformattedTextKeepsOneNewline) {
  qxtest::CaptureFd err(2);
  // The text's own newline is dropped before the stamp, so the written line ends in a single
  // newline.
  QXmsgf(2, 1, "t", 0, 0x8100, "disk full\n");
  std::string line = err.take();
  EXPECT_TRUE(std::regex_match(line, std::regex(std::string("disk full  ") + kStamp + " \n"))) << line;
}

TEST_F(QxmsgfTest, LongPreformattedTextIsCutTo511) {
  std::string text(700, 'a');
  qxtest::CaptureFd err(2);
  char* slot = QXmsgf(2, 1, "t", 0, 0x0100, text.c_str());
  // 700 characters are cut to 511 in the slot.
  EXPECT_EQ(strlen(slot), 511u);
}

TEST_F(QxmsgfTest, StdoutOptionMovesTheLine) {
  ToggleSTDOUTOption(1);
  qxtest::CaptureFd out(1);
  qxtest::CaptureFd err(2);
  // With the option on, the line goes to stdout and nothing goes to stderr; the option is reset
  // before the test returns.
  QXmsgf(2, 1, "t", kPlain, 0x8000);
  EXPECT_EQ(err.take(), "");
  EXPECT_EQ(out.take().rfind("%QXTEST-E-PLAIN, plain text  ", 0), 0u);
  ToggleSTDOUTOption(0);
}

// The first call's slot comes back on the 26th call, after 24 calls that each return a different
// slot.
TEST_F(QxmsgfTest, RingReusesTheFirstSlotOnThe26thCall) {
  char* first = QXmsgf(2, 1, "t", kPlain, 0);
  for (int i = 0; i < 24; ++i) EXPECT_NE(QXmsgf(2, 1, "t", kPlain, 0), first);
  EXPECT_EQ(QXmsgf(2, 1, "t", kPlain, 0), first);
}

TEST_F(QxmsgfTest, AppendsTheRunTimeErrorText) {
  errno = 2;
  // 0x2000 appends the ERRNO message for the current errno on a second line.
  char* slot = QXmsgf(2, 1, "t", kPlain, 0x2000);
  std::string expected = std::string("%QXTEST-E-PLAIN, plain text\n%QXCRTL-E-ERRNO, C run-time error 2: ") +
                         strerror(2) + "\n";
  EXPECT_EQ(slot, expected);
  EXPECT_EQ(errno, 0) << "the error number is reset";
}

TEST_F(QxmsgfTest, DiagnosticSuffixWhenQxidebugIsDefined) {
  // Defining QX_QXIDEBUG, even as empty, adds "  | " and the file name joined to the line number
  // by an underscore. The slot then has no newline, and on stderr the stamp comes before the
  // suffix.
  qxtest::ScopedEnv debug("QX_QXIDEBUG", "");
  qxtest::CaptureFd err(2);
  char* slot = QXmsgf(2, 42, "common/src/qxsig", kPlain, 0x8000);
  std::string line = err.take();
  EXPECT_STREQ(slot, "%QXTEST-E-PLAIN, plain text  | common/src/qxsig_42");
  EXPECT_TRUE(std::regex_match(
      line, std::regex(std::string("%QXTEST-E-PLAIN, plain text  ") + kStamp + "  \\| common/src/qxsig_42\n")))
      << line;
}

TEST_F(QxmsgfTest, MissingMessageDeliversTheFailureText) {
  // A missing message still fills a slot, with the failure text and a newline.
  char* slot = QXmsgf(2, 1, "t", QX_MSGCODE(57, 77, QX_SEV_FATAL), 0);
  EXPECT_STREQ(slot, "Facility #57, Severity Level 'FATAL', Message #77 NOT FOUND\n");
}

struct ConsoleCase {
  const char* name;
  uint32_t flags;
  int suppress;
  bool reaches_console;
};

// The log is removed before each case, so only that case's record counts. A record holds the
// facility name, the letter and a number before the text.
TEST_F(QxmsgfTest, ConsoleRules) {
  const ConsoleCase cases[] = {
      {"0x4000 sends", 0x4000, 0, true},
      {"0xC001 sends", 0xC001, 0, true},
      {"0x1000 with 0x4000 never", 0x5000, 0, false},
      {"suppression wins", 0x4000, 1, false},
      {"no 0x4000, no console", 0x8000, 0, false},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.file("console.log").c_str());
    ToggleSuppressConsole(c.suppress);
    qxtest::CaptureFd err(2);
    QXmsgf(2, 1, "t", kPlain, c.flags, QX_INS(1));
    err.take();
    std::string logged = console();
    EXPECT_EQ(!logged.empty(), c.reaches_console) << logged;
    if (c.reaches_console) {
      EXPECT_NE(logged.find("QXTEST E 1 %QXTEST-E-PLAIN, plain text"), std::string::npos) << logged;
    }
  }
  ToggleSuppressConsole(0);
}

// A verify procedure that returns nonzero keeps the line from being written.
int refuse_line(char*) { return 1; }

TEST_F(QxmsgfTest, VerifyProcSuppressesTheLineButNotTheConsole) {
  QXmsgfSetVerifyProc(refuse_line);
  qxtest::CaptureFd err(2);
  // 0xC000 also sends to the console. The refusal stops only the stderr line, not the console
  // record.
  QXmsgf(2, 1, "t", kPlain, 0xC000);
  EXPECT_EQ(err.take(), "");
  EXPECT_NE(console().find("%QXTEST-E-PLAIN"), std::string::npos);
}

std::string seen_by_verify;
int nested_verify(char* line) {
  seen_by_verify = line;
  // Clearing the procedure first keeps the nested QXmsgf from calling it again.
  QXmsgfSetVerifyProc(nullptr);
  QXmsgf(2, 1, "t", QX_MSGCODE(57, 5, QX_SEV_WARNING), 0);  // the lock is recursive
  return 1;
}

TEST_F(QxmsgfTest, VerifyProcMayCallQxmsgf) {
  QXmsgfSetVerifyProc(nested_verify);
  QXmsgf(2, 1, "t", kPlain, 0x8000);
  EXPECT_EQ(seen_by_verify.rfind("%QXTEST-E-PLAIN, plain text  ", 0), 0u);
}

std::atomic<int> torn_lines{0};
// Counts lines that are not one whole message; a mix of two threads' output would not match.
int check_whole_line(char* line) {
  // Called under the output lock: the line must be one thread's message.
  static const std::regex whole("%QXTEST-E-TWO, first [0-3] second x  .*\n");
  if (!std::regex_match(line, whole)) ++torn_lines;
  return 1;
}

TEST_F(QxmsgfTest, ThreadsGetWholeMessages) {
  QXmsgfSetVerifyProc(check_whole_line);
  std::vector<std::thread> threads;
  // Four threads each write 200 lines with inserts 0 to 3, which the [0-3] in the check accepts.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) QXmsgf(2, 1, "t", kTwo, 0x8002, QX_INS(t), QX_INS("x"));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn_lines.load(), 0);
}

TEST(QxmsgfErrno, GivesTheSystemText) {
  // QXmsgf_errno returns the same text as strerror.
  EXPECT_STREQ(QXmsgf_errno(2), strerror(2));
  EXPECT_STREQ(QXmsgf_errno(EACCES), strerror(EACCES));
}

}  // namespace
