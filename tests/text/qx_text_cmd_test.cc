// End to end: qx match, qx compress and qx decompress over the built library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// Standard error is merged into the output.
qxtest::CommandResult qx(const std::string& args) { return qxtest::run_qx_shell(args, "", true); }

class QxText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
  }
};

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
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
  }
  EXPECT_EQ(qx("match '*'").status, 2);
  EXPECT_EQ(qx("match --nosuch '*' x").status, 2);
}

TEST_F(QxText, CompressAndDecompressFiles) {
  qxtest::TempDir dir;
  std::string record = std::string(40, ' ') + "NAME\xFE" + std::string(12, '\0') + "END";
  qxtest::write_file(dir.file("in"), record);
  qxtest::CommandResult packed = qx("compress '" + dir.file("in") + "' '" + dir.file("packed") + "'");
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_LT(qxtest::read_file(dir.file("packed")).size(), record.size());
  qxtest::CommandResult unpacked = qx("decompress '" + dir.file("packed") + "' '" + dir.file("out") + "'");
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  EXPECT_EQ(qxtest::read_file(dir.file("out")), record);

  qxtest::write_file(dir.file("short"), "abc");
  EXPECT_EQ(qx("compress '" + dir.file("short") + "' '" + dir.file("x") + "'").status, 1);
  qxtest::write_file(dir.file("plain"), "abcdefgh");
  EXPECT_EQ(qx("compress '" + dir.file("plain") + "' '" + dir.file("x") + "'").status, 0);
  EXPECT_EQ(qx("compress '" + dir.file("missing") + "' '" + dir.file("x") + "'").status, 1);
  EXPECT_EQ(qx("decompress onlyone").status, 2);
}

}  // namespace
