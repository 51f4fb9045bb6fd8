// End to end: qx match, qx compress and qx decompress over the built library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// Standard error is merged into the output.
qxtest::CommandResult qx(const std::string& args) { return qxtest::run_qx_shell(args, "", true); }

// Skips every test unless QX_QX_BIN is set, as ctest sets it, since the commands run the built
// binary.
class QxText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }
};

// Each name gets a line "match" or "no match", a tab and the name; status is 0 when at least one
// name is selected and 1 when none is; "--" ends the options.
TEST_F(QxText, MatchTellsWhichNamesAreSelected) {
  struct Row {
    const char* args;
    int status;
    const char* out;
  } rows[] = {
      {"match --alternatives '*.c^~test.c' a.c test.c b.h", 0, "match\ta.c\nno match\ttest.c\nno match\tb.h\n"},
      {"match 'a*' A", 0, "match\tA\n"},
      {"match --case 'a*' A", 1, "no match\tA\n"},
      {"match --depth '*\\*' 'dir\\file' 'dir\\sub\\file'", 0, "match\tdir\\file\nno match\tdir\\sub\\file\n"},
      {"match -- '*' x", 0, "match\tx\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult run = qx(row.args);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, row.out);
  }
}

// A malformed pattern gives status 2 and the explanation in the output; only a part of the message
// is checked, and for "[a-c" the offset is 4, its end.
TEST_F(QxText, MatchExplainsMalformedPatterns) {
  struct Row {
    const char* args;
    const char* says;
  } rows[] = {
      {"match '[a-c' x", "set not closed by \"]\" (at offset 4)"},
      {"match 'ab%Q' x", "\"%\" not followed by a digit or a class letter"},
      {"match '%12' x", "slot above 9"},
      {"match 'a{2' x", "count not closed"},
      {"match 'a`' x", "\"`\" at the end of the pattern"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult run = qx(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
  }
  // A pattern with no names, and an unknown option, are usage errors with status 2.
  EXPECT_EQ(qx("match '*'").status, 2);
  EXPECT_EQ(qx("match --nosuch '*' x").status, 2);
}

TEST_F(QxText, CompressAndDecompressFiles) {
  qxtest::TempDir dir;
  // The record mixes runs of spaces and null bytes with a 0xFE byte; the packed file must be
  // smaller and unpack to exactly the same bytes.
  std::string record = std::string(40, ' ') + "NAME\xFE" + std::string(12, '\0') + "END";
  qxtest::write_file(dir.file("in"), record);
  qxtest::CommandResult packed = qx("compress '" + dir.file("in") + "' '" + dir.file("packed") + "'");
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_LT(qxtest::read_file(dir.file("packed")).size(), record.size());
  qxtest::CommandResult unpacked = qx("decompress '" + dir.file("packed") + "' '" + dir.file("out") + "'");
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  EXPECT_EQ(qxtest::read_file(dir.file("out")), record);

}

// Inputs that cannot be compressed or read give a message and 2, never an
// abort; an empty compressed file expands to an empty file.
TEST_F(QxText, CompressAndDecompressRefuseWhatTheyCannotRead) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("short"), "abc");
  qxtest::write_file(dir.file("plain"), "abcdefgh");
  // A 0xFE byte among unrepeated bytes makes the packed form longer than the input, which compress
  // refuses.
  qxtest::write_file(dir.file("marker"), std::string("\x01\xFE\x02\x03", 4));
  qxtest::write_file(dir.file("locked"), "aaaaaaaaaa");
  // No permissions on the file; root ignores them, so the row below then expects the failure from
  // the directory given as output.
  chmod(dir.file("locked").c_str(), 0);
  const std::string out = " '" + dir.file("x") + "'";
  struct Row {
    std::string args;
    int status;
    const char* says;
  } rows[] = {
      {"compress '" + dir.file("short") + "'" + out, 2, "shorter than 4 bytes"},
      {"compress '" + dir.file("plain") + "'" + out, 0, ""},
      {"compress '" + dir.file("marker") + "'" + out, 2, "would be longer than the input"},
      {"compress '" + dir.file("missing") + "'" + out, 2, "No such file"},
      {"compress '" + dir.path() + "'" + out, 2, "Is a directory"},
      {"compress /dev/null" + out, 2, "shorter than 4 bytes"},
      {"compress '" + dir.file("locked") + "' '" + dir.path() + "'", 2,
       geteuid() == 0 ? "Is a directory" : "Permission denied"},
      {"decompress '" + dir.path() + "'" + out, 2, "Is a directory"},
      {"decompress '" + dir.file("missing") + "'" + out, 2, "No such file"},
      {"decompress /dev/null" + out, 0, ""},
      {"decompress /dev/null '" + dir.path() + "'", 2, "Is a directory"},
      {"decompress onlyone", 2, "an input and an output file"},
      {"compress", 2, "an input and an output file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    qxtest::CommandResult run = qx(row.args);
    EXPECT_EQ(run.status, row.status);
    // An empty says always matches, so success rows check only the status.
    EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
  }
}

TEST_F(QxText, MatchWarnsAboutMaskBytesFromEighty) {
  // 0xC3 0xA9 (UTF-8 e acute) reads as "C" and ")": the mask cannot mean what it shows.
  qxtest::CommandResult run = qx("match 'caf\xC3\xA9' 'caf\xC3\xA9'");
  EXPECT_NE(run.out.find("warning: the mask holds bytes from 0x80"), std::string::npos) << run.out;
  // A mask of plain ASCII bytes gives no warning.
  run = qx("match 'cafe' cafe");
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
}

TEST_F(QxText, HelpAndExitStatusOfEachCommand) {
  // Each command's help exits 0, starts with "usage: qx" and the command, and describes the exit
  // status.
  for (const char* command : {"match", "compress", "decompress"}) {
    SCOPED_TRACE(command);
    qxtest::CommandResult run = qx(std::string(command) + " --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(std::string("usage: qx ") + command, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos) << run.out;
  }
  EXPECT_EQ(qx("match 'a*' b").status, 1);  // nothing selected
  EXPECT_EQ(qx("match '[a' b").status, 2);  // malformed
  EXPECT_EQ(qx("match 'a*' a").status, 0);
}

}  // namespace
