// Logicals read by several threads while the logicals file changes under
// them: every date and message must come out whole, and a program's own
// lookups of the shared texts must find them as the file has them, never
// written into by the library (the date parser upper-cases its format).
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qx/date.h"
#include "qx/msg.h"
#include "qx/qxvenv.h"
#include "support/test_support.h"

namespace {

constexpr int kDateThreads = 3;
constexpr int kDateCalls = 40000;
constexpr int kMessageCalls = 4000;
constexpr int kSharedTextReads = 40000;
constexpr int32_t kDate = 97338;  // 4 December 1997

thread_local std::string expected_line;
std::atomic<int> wrong_lines{0};
std::mutex first_wrong_mutex;
std::string first_wrong;

void note_wrong(const std::string& text) {
  std::lock_guard<std::mutex> lock(first_wrong_mutex);
  if (first_wrong.empty()) first_wrong = text;
}

// Checks the finished line and keeps it off standard error.
int check_line(char* line) {
  if (std::strncmp(line, expected_line.data(), expected_line.size()) != 0) {
    if (wrong_lines++ == 0) note_wrong(line);
  }
  return 1;
}

class LogicalsUnderChange : public ::testing::Test {
 protected:
  // Both contents name the same catalogue directory in different words; the
  // date format is lower case, for the parser to upper-case.
  std::string dpath(bool second) const {
    return second ? std::string(QX_TEST_MSG_DIR) + "/;" + dir_.file("none") : dir_.file("none") + ";" + QX_TEST_MSG_DIR;
  }
  std::string contents(bool second) const { return "QXI_DATEFMT=mm/dd/yyyy\nDPATH=" + dpath(second) + "\n"; }

  // Replaced whole (rename), so a reader never sees a half-written file.
  void publish(bool second) {
    qxtest::write_file(dir_.file("next"), contents(second));
    ASSERT_EQ(::rename(dir_.file("next").c_str(), dir_.file("logicals").c_str()), 0);
  }

  void TearDown() override { QXmsgfSetVerifyProc(nullptr); }

  qxtest::TempDir dir_;
  qxtest::ScopedEnv no_format_{"QXI_DATEFMT", nullptr};
  qxtest::ScopedEnv no_dpath_{"DPATH", nullptr};
  qxtest::ScopedEnv file_{"QX_LOGICALS_FILE", dir_.file("logicals").c_str()};
};

TEST_F(LogicalsUnderChange, DatesAndMessagesFromSeveralThreadsStayWhole) {
  publish(false);
  QXmsgfSetVerifyProc(check_line);
  std::atomic<bool> done{false};
  std::atomic<int> wrong_dates{0};
  std::thread flipper([&] {
    for (bool second = true; !done; second = !second) {
      publish(second);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kDateThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kDateCalls; ++i) {
        char text[12] = {};
        if (QxIntDateUser(kDate, text) != 0 || std::strcmp(text, "12/04/1997 ") != 0) {
          if (wrong_dates++ == 0) note_wrong(text);
        }
      }
    });
  }
  workers.emplace_back([] {
    for (int i = 0; i < kMessageCalls; ++i) {
      std::string insert = "call " + std::to_string(i);
      expected_line = "%QXCRTL-E-ERRNO, C run-time error " + std::to_string(i) + ": " + insert;
      QXmsgf(2, __LINE__, "logical_threads_test", 0x0808800A, 0x8002, static_cast<intptr_t>(i),
             reinterpret_cast<intptr_t>(insert.c_str()));
    }
  });
  std::atomic<int> wrong_texts{0};
  workers.emplace_back([&] {
    const std::string dpaths[] = {dpath(false), dpath(true)};
    for (int i = 0; i < kSharedTextReads; ++i) {
      const char* format = qxvenv_logical("QXI_DATEFMT");
      if (!format || std::string(format) != "mm/dd/yyyy") {
        if (wrong_texts++ == 0) note_wrong(format ? format : "(undefined)");
      }
      const char* path = qxvenv_logical("DPATH");
      if (!path || (path != dpaths[0] && path != dpaths[1])) {
        if (wrong_texts++ == 0) note_wrong(path ? path : "(undefined)");
      }
    }
  });
  for (auto& w : workers) w.join();
  done = true;
  flipper.join();
  EXPECT_EQ(wrong_dates.load(), 0) << "first wrong result: '" << first_wrong << "'";
  EXPECT_EQ(wrong_lines.load(), 0) << "first wrong result: '" << first_wrong << "'";
  EXPECT_EQ(wrong_texts.load(), 0) << "first wrong result: '" << first_wrong << "'";
}

}  // namespace
