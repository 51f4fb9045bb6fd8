// The qx sds subcommand end to end: build a buffer file, dump it, and refuse
// files that are not whole buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qxtest::CommandResult;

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
  EXPECT_EQ(r.out,
            "NAME                     TYPE     LENGTH  VALUE\n"
            "S                        short         2  513\n"
            "L                        long          4  16\n"
            "T                        text         11  hello world\n"
            "raw                      0x77          4  deadbeef\n");
}

TEST_F(QxSdsCommand, RefusesWhatIsNotAWholeBuffer) {
  const std::string good = dir_.file("good.sds");
  ASSERT_EQ(run({"build", "A=long:1", "B=text:xyz", "-o", good}).status, 0);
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
    const std::string file = dir_.file("bad.sds");
    qxtest::write_file(file, c.content);
    CommandResult r = run({"dump", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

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
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    EXPECT_EQ(run(args).status, 2);
  }
}

}  // namespace
