// The qx sds subcommand end to end: build a buffer file, dump it, and refuse
// files that are not whole buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qxtest::CommandResult;

// Runs qx sds through qxtest::run_qx. Each test is skipped when QX_QX_BIN is unset, and each test
// gets its own temporary directory.
class QxSdsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN is not set (run through ctest)";
  }

  CommandResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "sds");
    return qxtest::run_qx(args);
  }

  qxtest::TempDir dir_;
};

TEST_F(QxSdsCommand, BuildWritesTheWireFormat) {
  const std::string file = dir_.file("id.sds");
  CommandResult r = run({"build", "ID=long:5", "-o", file});
  ASSERT_EQ(r.status, 0) << r.err;
  // 33 bytes: the 16-byte header, one 13-byte entry (6 + "ID" with its NUL + 4) and the 4-byte
  // terminator.
  const std::string expected("\x02\x25\x0D\x1D\x11\x71\x03\x13\x0F\x1A\x0C\x0E\x00\x00\x00\x21"
                             "\x00\x00\x00\x0D\x20\x00ID\x00\x00\x00\x00\x05\x00\x00\x00\x00",
                             33);
  EXPECT_EQ(qxtest::read_file(file), expected);
}

TEST_F(QxSdsCommand, DumpShowsEveryEntryAsATableRow) {
  const std::string file = dir_.file("mixed.sds");
  ASSERT_EQ(run({"build", "S=short:513", "L=long:0x10", "T=text:hello world", "raw=0x77:deadbeef",
                 "-o", file})
                .status,
            0);
  CommandResult r = run({"dump", file});
  ASSERT_EQ(r.status, 0) << r.err;
  // The text length is its 11 characters without the 0 byte. The opaque 0x77 value is shown as
  // hex, one pair per byte.
  EXPECT_EQ(r.out,
            "NAME                     TYPE     LENGTH  VALUE\n"
            "S                        short         2  513\n"
            "L                        long          4  16\n"
            "T                        text         11  hello world\n"
            "raw                      0x77          4  deadbeef\n");
}

// Each damaged file must give exit status 2 and a message naming the problem or the library's
// return code.
TEST_F(QxSdsCommand, RefusesWhatIsNotAWholeBuffer) {
  const std::string good = dir_.file("good.sds");
  ASSERT_EQ(run({"build", "A=long:1", "B=text:xyz", "-o", good}).status, 0);
  // bytes is 16 + 12 + 12 + 4 = 44 long. Byte 19 is the low byte of the first entry's length word,
  // and setting it to 0x7F makes that entry end at 16 + 127, far beyond 44.
  const std::string bytes = qxtest::read_file(good);
  struct Case {
    const char* label;
    std::string content;
    const char* message;
  } cases[] = {
      {"cut short", bytes.substr(0, bytes.size() - 3), "exceeds the file's"},
      {"too short for a header", bytes.substr(0, 10), "too short"},
      {"no eye-catcher", "X" + bytes.substr(1), "code 8"},
      {"entry running past the total",
       bytes.substr(0, 19) + std::string(1, '\x7F') + bytes.substr(20), "code 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case overwrites the same file before dumping it.
    const std::string file = dir_.file("bad.sds");
    qxtest::write_file(file, c.content);
    CommandResult r = run({"dump", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Every malformed command line must exit with status 2. The faults cover a missing output, a
// missing separator, a value out of range, an unknown type, odd hex digits, an empty name or
// value, and an unknown subcommand.
TEST_F(QxSdsCommand, BuildRejectsMalformedArguments) {
  const std::string file = dir_.file("x.sds");
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"build", "A=long:1"},                 // no -o
           {"build", "A-long:1", "-o", file},     // no '='
           {"build", "A=long1", "-o", file},      // no ':'
           {"build", "A=short:65536", "-o", file},
           {"build", "A=long:4294967296", "-o", file},
           {"build", "A=float:1", "-o", file},
           {"build", "A=0x77:abc", "-o", file},   // odd hex
           {"build", "=long:1", "-o", file},      // empty name
           {"build", "A=text:", "-o", file},      // empty value
           {"frobnicate"}}) {
    // frobnicate has no second argument, so the trace falls back to the first.
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    EXPECT_EQ(run(args).status, 2);
  }
}

// Numbers are decimal unless prefixed 0x, so 010 is ten, not eight. Negatives are stored as their
// two's complement in the type's width, so -2 as a short is 65534, and dump shows both forms.
TEST_F(QxSdsCommand, NumbersAreDecimalOrHexAndNegativesShowAsTyped) {
  const std::string file = dir_.file("n.sds");
  CommandResult r = run({"build", "D=short:010", "H=long:0x10", "S=short:-2", "L=long:-1", "C=0X77:ab", "-o", file});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run({"dump", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME                     TYPE     LENGTH  VALUE\n"
            "D                        short         2  10\n"
            "H                        long          4  16\n"
            "S                        short         2  65534 (-2)\n"
            "L                        long          4  4294967295 (-1)\n"
            "C                        0x77          1  ab\n");
  // Each must be refused. -32769 is below the 16-bit signed range, trailing letters and exponents
  // are not numbers, numeric types -1 and 0x100 are refused, and a leading space is not skipped.
  for (const char* bad : {"A=short:-32769", "A=short:08x", "A=long:1e3", "A=-1:ab", "A=0x100:ab", "A=short: 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run({"build", bad, "-o", file}).status, 2);
  }
}

TEST_F(QxSdsCommand, FilesThatCannotBeReadGiveTwo) {
  const std::string locked = dir_.file("locked.sds");
  ASSERT_EQ(run({"build", "A=long:1", "-o", locked}).status, 0);
  // Clears all permission bits, so reading the file fails unless the process runs as root.
  chmod(locked.c_str(), 0);
  // /dev/null reads as zero bytes and so fails the header length check; each other row fails on
  // its path.
  struct Row {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"dump", dir_.path()}, "Is a directory"},
      {{"dump", dir_.file("absent")}, "No such file"},
      {{"dump", "/dev/null"}, "too short"},
      {{"build", "A=long:1", "-o", dir_.path()}, "Is a directory"},
      {{"build", "A=long:1", "-o", dir_.file("no/dir")}, "No such file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[1]);
    CommandResult r = run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
  // Root ignores the permission bits, so the locked file is only tested as another user.
  if (geteuid() != 0) {
    CommandResult r = run({"dump", locked});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
}

// Help, whether asked at the top level, after dump, or with -h after build arguments, exits 0 and
// prints the usage and exit status text.
TEST_F(QxSdsCommand, HelpIsAnsweredForEverySubcommand) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--help"}, {"dump", "--help"}, {"build", "A=long:1", "-h"}}) {
    SCOPED_TRACE(args[0]);
    CommandResult r = run(args);
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 can only match at the start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("usage: qx sds ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  }
}

}  // namespace
