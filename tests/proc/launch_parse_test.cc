// NewProcessParse: option words and their abbreviations, title, directory,
// command, and the word a failure points at.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "proc/proc_fixture.h"
#include "qx/proc.h"

namespace {

// On success the outputs are copied; on failure only `error`, as "@offset" into the text or as the
// fixed text it points at.
struct Parsed {
  int rc = 0;
  uint32_t flags = 0;
  std::string command, directory, title, error;
  bool has_directory = false, has_title = false;
};

Parsed parse(const std::string& input, int trace = 0) {
  // A writable copy, since NewProcessParse takes a char*; every result is copied into a
  // std::string before `text` goes out of scope.
  std::string text = input;
  // Preset so that a success that left the flags unwritten would show 0xDEAD rather than 0.
  uint32_t flags = 0xDEADu;
  char* command = nullptr;
  char* directory = nullptr;
  char* title = nullptr;
  char* error = nullptr;
  Parsed p;
  p.rc = NewProcessParse(text.data(), &flags, &command, &directory, &title, &error, trace);
  if (p.rc == 0) {
    p.flags = flags;
    p.command = command;
    // The outs start null, so a non-null pointer means the text gave a directory or title.
    if ((p.has_directory = directory != nullptr)) p.directory = directory;
    if ((p.has_title = title != nullptr)) p.title = title;
  } else {
    // Where the error points, as an offset into the text or the fixed text.
    p.error = error >= text.data() && error <= text.data() + text.size()
                  ? "@" + std::to_string(error - text.data())
                  : std::string(error);
  }
  return p;
}

TEST(NewProcessParse, ReadsOptionsTitleDirectoryAndCommand) {
  // Worked flags: /hi 0x4000, /det 0x0200, a quoted title 0x0080 and /D 0x0040 sum to 0x42C0. The
  // later of two words wins (/LOW /HIGH gives 0x4000, /DET /INT gives 0x0100), words are read
  // without regard to case, and the directory is whatever follows the D, so /D:\work gives :\work.
  struct {
    const char* text;
    uint32_t flags;
    const char* command;
    const char* directory;  // null: not given
    // A first quoted word before the command is the title; a quoted command keeps only its quoted
    // text, while an unquoted one keeps the rest of the line as written.
    const char* title;
  } cases[] = {
      {"/hi /det \"My job\" /Dc:\\work prog.exe -x y", 0x42C0, "prog.exe -x y", "c:\\work", "My job"},
      {"/LOW /HIGH prog", 0x4000, "prog", nullptr, nullptr},
      {"/MIN /MAX prog", 0x0002, "prog", nullptr, nullptr},
      {"/INT /DET prog", 0x0200, "prog", nullptr, nullptr},
      {"/DET /INT prog", 0x0100, "prog", nullptr, nullptr},
      {"/detach prog", 0x0200, "prog", nullptr, nullptr},
      {"/D:\\work prog", 0x0040, "prog", ":\\work", nullptr},
      {"/sep prog", 0x0010, "prog", nullptr, nullptr},
      {"/SEPARATE prog", 0x0010, "prog", nullptr, nullptr},
      {"/Separ prog", 0x0010, "prog", nullptr, nullptr},
      {"/lo /norm /real prog", 0x8000, "prog", nullptr, nullptr},
      {"/gui /max prog", 0x0022, "prog", nullptr, nullptr},
      {"  'my prog' rest ignored", 0, "my prog", nullptr, nullptr},
      {"prog  a  b  ", 0, "prog  a  b  ", nullptr, nullptr},
      {"/Dfirst /dsecond prog", 0x0040, "prog", "second", nullptr},
      {"\tprog\targ", 0, "prog\targ", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    ASSERT_EQ(p.rc, 0) << p.error;
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.command, c.command);
    EXPECT_EQ(p.has_directory, c.directory != nullptr);
    if (c.directory) {
      EXPECT_EQ(p.directory, c.directory);
    }
    EXPECT_EQ(p.has_title, c.title != nullptr);
    if (c.title) {
      EXPECT_EQ(p.title, c.title);
    }
  }
}

TEST(NewProcessParse, RefusesAndPointsAtTheWord) {
  // Offsets worked: in "/hi /det /bogus prog" the bogus word's slash is at 9, so @10 points just
  // past it; in "/hi / prog" the empty option points at 5, past its slash. -800 means no command
  // remained, as with a title only or an empty quoted command.
  struct {
    const char* text;
    int rc;
    const char* error;  // "@offset" into the text, or the fixed text
  } cases[] = {
      {"/x prog", -701, "@1"},
      {"/D prog", -701, "@2"},                      // just after the D
      {"\"a\" \"b\" prog", -702, "@5"},             // the second title
      {"/hi / prog", -702, "@5"},                   // an empty option
      {"/se prog", -701, "@1"},                     // shorter than the minimum, not a D
      {"/separately prog", -701, "@1"},             // longer than the word
      {"/hi /det /bogus prog", -703, "@10"},
      {"", -800, "NULL command"},
      {"/hi", -800, "NULL command"},
      {"   ", -800, "NULL command"},
      {"/hi ''", -800, "NULL command"},
      {"\"title only\"", -800, "NULL command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.rc, c.rc);
    EXPECT_EQ(p.error, c.error);
  }
}

// Every output may be null: the parse still succeeds or fails with its code, and a null text
// reports no command.
TEST(NewProcessParse, NullOutsAreNotWrittenAndNullTextHasNoCommand) {
  char text[] = "/hi prog";
  char* error = nullptr;
  EXPECT_EQ(NewProcessParse(text, nullptr, nullptr, nullptr, nullptr, &error, 0), 0);
  EXPECT_EQ(NewProcessParse(nullptr, nullptr, nullptr, nullptr, nullptr, &error, 0), QX_PARSE_NO_COMMAND);
  EXPECT_STREQ(error, "NULL command");
  char bad[] = "/x prog";
  EXPECT_EQ(NewProcessParse(bad, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -701);
}

// Outs for a directory or title that the text does not give keep whatever the caller put there.
TEST(NewProcessParse, DirectoryAndTitleOutsStayUntouchedWhenNotGiven) {
  char text[] = "prog";
  char sentinel[] = "untouched";
  char* directory = sentinel;
  char* title = sentinel;
  char* error = nullptr;
  ASSERT_EQ(NewProcessParse(text, nullptr, nullptr, &directory, &title, &error, 0), 0);
  EXPECT_EQ(directory, sentinel);
  EXPECT_EQ(title, sentinel);
}

TEST(NewProcessParse, TracesTheTextAndTheResult) {
  qxproctest::TraceCapture trace;
  parse("/hi \"T\" prog -a", 1);
  EXPECT_TRUE(trace.contains("NewProcP: >CmdLine='/hi \"T\" prog -a'"));
  // A missing directory is traced as '-none-'.
  EXPECT_TRUE(trace.contains("NewProcP: >Flags=0x00004080, Cmd='prog -a', Dir='-none-', Title='T'"));
  // With the trace argument 0 the trace file stays empty.
  qxproctest::TraceCapture quiet;
  parse("/hi prog", 0);
  EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
