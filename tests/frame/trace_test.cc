// Debug trace: the split of DbgWrite, the hex dump layout, the module name,
// lines arriving in the trace file, and addresses that cannot be read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/module_name.h"
#include "frame/trace.h"
#include "qx/frame.h"
#include "support/test_support.h"

namespace {

TEST(TracePieces, DropsReturnsTabsAndEmptyLines) {
  // Tabs and returns are removed and empty lines dropped, so "a\tb\r\n\nc" gives "ab" and "c".
  EXPECT_EQ(qx::trace_pieces("a\tb\r\n\nc"), (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(qx::trace_pieces("\n\n"), std::vector<std::string>{});
  EXPECT_EQ(qx::trace_pieces("one"), std::vector<std::string>{"one"});
}

TEST(TracePieces, After99NewlinesTheRestGoesInOnePiece) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "line" + std::to_string(i) + "\n";
  auto pieces = qx::trace_pieces(text);
  ASSERT_EQ(pieces.size(), 100u);
  EXPECT_EQ(pieces[98], "line98");
  EXPECT_EQ(pieces[99].substr(0, 7), "line99\n");
  EXPECT_EQ(std::count(pieces[99].begin(), pieces[99].end(), '\n'), 51);
}

TEST(HexDump, LineLayout) {
  const unsigned char bytes[20] = {0x41, 0x00, 0x7F, 0x80, 0x20, 0x7E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'x', 'y', 'z', '!'};
  std::string first = qx::hex_dump_line(0, bytes, 16);
  // A full line is 67 characters: a 6-digit hex offset and 2 blanks (8), four 8-digit hex groups
  // separated by blanks (35), 5 blanks, a 16-character text column, then 3 blanks.
  ASSERT_EQ(first.size(), 67u);
  EXPECT_EQ(first.substr(0, 8), "000000  ");
  EXPECT_EQ(first.substr(8, 35), "41007F80 207E0102 03040506 0708090A");
  EXPECT_EQ(first.substr(43, 5), "     ");
  // Blank and '~' are shown as themselves; 0x00, 0x7F, 0x80 and the control bytes are shown as
  // '.'.
  EXPECT_EQ(first.substr(48, 16), "A... ~..........");
  EXPECT_EQ(first.substr(64), "   ");
  std::string second = qx::hex_dump_line(16, bytes + 16, 4);
  EXPECT_EQ(second.substr(0, 16), "000010  78797A21");
  // A short line is padded with 32 blanks so that its text column still starts at column 48; the
  // offset 16 is shown in hex as 000010.
  EXPECT_EQ(second.substr(16, 32), std::string(32, ' '));
  EXPECT_EQ(second.substr(48, 4), "xyz!");
}

TEST(ModuleName, FileNameCutAtItsFirstDot) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/opt/bin/agent.exe", "agent"},
      {"/usr/bin/qx", "qx"},
      {"/x/verylongprogramname.bin", "verylongprogram"},
      {"/x/.hidden", "DbgWrite"},
      {"", "DbgWrite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char out[16];
    // The name is the file name cut at its first dot and at 15 characters so it fits out[16],
    // giving "verylongprogram"; a name starting with a dot, or an empty path, falls back to
    // "DbgWrite".
    qx::module_name_from_path(c.path, out);
    EXPECT_STREQ(out, c.name);
  }
  EXPECT_STREQ(qx::module_name(), "test_frame");
}

class TraceFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines() {
    std::istringstream in(qxtest::read_file(dir_.file("trace.log")));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  qxtest::TempDir dir_;
  // dir_ is declared before trace_, so the directory exists when the path is taken from it during
  // construction.
  qxtest::ScopedEnv trace_{"QX_TRACE_FILE", dir_.file("trace.log").c_str()};
};

TEST_F(TraceFileTest, DbgWriteTracesEachLineUnderTheModuleName) {
  // The format is applied before the text is split, so "%d%%" becomes "5%" on the second line; the
  // empty line between is dropped.
  EXPECT_EQ(DbgWrite("a\tb\r\n\n%s %d%%", "c", 5), 0);
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("] test_frame: ab"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("] test_frame: c 5%"), std::string::npos) << got[1];
}

TEST_F(TraceFileTest, PercentInTracedTextIsNotAConversion) {
  // The formatted result is not formatted again, so its "%s", "%n" and "%d" reach the file as
  // plain text.
  DbgWrite("%s", "100%s %n %d");
  auto got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("test_frame: 100%s %n %d"), std::string::npos) << got[0];
}

TEST_F(TraceFileTest, HexDumpOfTwentyBytesIsTitleAndTwoLines) {
  unsigned char bytes[20] = {};
  DbgHexDump("block", bytes, sizeof bytes);
  // A null title with null data writes nothing, so the three lines are the title and the two dump
  // lines for 16 and 4 bytes.
  DbgHexDump(nullptr, nullptr, 10);
  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[0].find("test_frame: block"), std::string::npos);
  EXPECT_NE(got[2].find("test_frame: 000010  00000000"), std::string::npos) << got[2];
}

TEST_F(TraceFileTest, VelTraceForwardsComponentAndFormat) {
  VelTrace("RUNC", "started %s with %d", "job", 3);
  // A null component and format write nothing, leaving one line.
  VelTrace(nullptr, nullptr);
  auto got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("RUNC: started job with 3"), std::string::npos) << got[0];
}

TEST_F(TraceFileTest, ARecordStaysOneLine) {
  VelTrace("RUNC", "%s", "real\n2026-01-01 00:00:00.000 [1] RUNC: forged\x1b[0m\r\n\n");
  VelTrace("A\nB", "x");
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("RUNC: real\\n2026-01-01 00:00:00.000 [1] RUNC: forged\\x1B[0m\\r"), std::string::npos)
      << got[0];
  // The record's trailing newlines are dropped, and its inner CR, LF and ESC are escaped, so the
  // forged line stays part of the first record.
  EXPECT_EQ(got[0].substr(got[0].size() - 3), "m\\r") << "the record's own trailing newlines end it";
  // A newline in the component is escaped as well.
  EXPECT_NE(got[1].find("] A\\nB: x"), std::string::npos) << got[1];
}

// A block of two pages whose second page cannot be read: the first page's
// last bytes are readable right up to the boundary.
class UnreadableAddressTest : public TraceFileTest {
 protected:
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two anonymous pages: the first is filled with 'x', and the second is made PROT_NONE so that
    // any read at boundary() or beyond faults.
    void* block = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    block_ = static_cast<char*>(block);
    std::memset(block_, 'x', page_);
    ASSERT_EQ(mprotect(block_ + page_, page_, PROT_NONE), 0);
  }
  void TearDown() override { munmap(block_, 2 * page_); }
  char* boundary() const { return block_ + page_; }

  size_t page_ = 0;
  char* block_ = nullptr;
};

TEST_F(UnreadableAddressTest, DbgWriteReportsAndReturns) {
  int count = 0;
  const char* no_text = nullptr;  // through variables: the compiler would warn of the literals
  const char* no_format = nullptr;
  // The last two bytes before the unreadable page are 'x' with no NUL, so scanning them as a
  // string runs into that page.
  const char* unterminated = boundary() - 2;
  struct {
    const char* name;
    std::function<int()> call;
    const char* traced;
  } rows[] = {
      {"text up to the boundary",
       [&] {
         // Placing "abc" and its NUL in the last four bytes lets %s end exactly at the boundary.
         std::memcpy(boundary() - 4, "abc", 4);  // its NUL is the page's last byte
         int result = DbgWrite("<%s>", boundary() - 4);
         // Restoring the 'x' bytes keeps the later rows from finding a NUL there.
         std::memset(boundary() - 4, 'x', 4);
         return result;
       },
       "test_frame: <abc>"},
      {"precision stops before the boundary", [&] { return DbgWrite("<%.2s>", unterminated); }, "test_frame: <xx>"},
      {"text into the unreadable page", [&] { return DbgWrite("<%s>", unterminated); }, "exception"},
      {"unreadable text after others", [&] { return DbgWrite("%d %f %p %s", 1, 2.0, no_text, boundary()); },
       "exception"},
      {"star width and precision", [&] { return DbgWrite("%*.*s|", 4, 2, "abcdef"); }, "test_frame:   ab|"},
      {"null text", [&] { return DbgWrite("%s", no_text); }, "test_frame: (null)"},
      {"unreadable format", [&] { return DbgWrite(boundary(), 1); }, "exception"},
      {"null format", [&] { return DbgWrite(no_format, 0); }, "exception"},
      {"a write through %n", [&] { return DbgWrite("ab%n", &count); }, "exception"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removing the file before each row leaves exactly that row's line to check.
    std::remove(dir_.file("trace.log").c_str());
    // The result is 0 even when the text is suppressed.
    EXPECT_EQ(row.call(), 0);
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    if (std::string(row.traced) == "exception") {
      EXPECT_NE(got[0].find("test_frame: ERROR-->DbgWrite has produced an exception, DbgWrite suppressed"),
                std::string::npos)
          << got[0];
    } else {
      EXPECT_NE(got[0].find(row.traced), std::string::npos) << got[0];
    }
  }
  EXPECT_EQ(count, 0);
}

TEST_F(UnreadableAddressTest, HexDumpStopsAtTheFirstUnreadableLine) {
  // Of the 40 bytes, only the first 16 are readable, so one dump line of 'x' (0x78) is written,
  // the second line reports the fault, and the dump ends.
  DbgHexDump("edge", boundary() - 16, 40);
  // An unreadable title gives one suppressed line, and the readable block is then not dumped.
  DbgHexDump(boundary(), block_, 16);
  auto got = lines();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[0].find("test_frame: edge"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("test_frame: 000000  78787878"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("DbgWrite suppressed"), std::string::npos) << got[2];
  EXPECT_NE(got[3].find("DbgWrite suppressed"), std::string::npos) << "an unreadable title: " << got[3];
}

TEST(ConstantEntries, ReturnZero) {
  // Each entry is called with no arguments, and only their sum is checked.
  EXPECT_EQ(qxisdb() + _callss() + _cookie() + _freess() + _loadss() + _sysload() + _sysmdel() + _whatsys() +
                asmcallr() + PidQbyName(),
            0);
}

}  // namespace
