// qx msg end to end, on the catalogues of the build.
#include <gtest/gtest.h>

#include <regex>

#include "msg/catalogue_format.h"
#include "support/test_support.h"

namespace {

using qxtest::run_qx;

TEST(QxMsg, PrintsTheLineQxmsgfWrites) {
  // Code 0x0808800A with insert 2 and a text prints the C run-time error line. qx msg adds two
  // blanks, a stamp and a trailing blank, as QXmsgf does for its line.
  auto r = run_qx({"msg", "0x0808800A", "2", "No such file"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("%QXCRTL-E-ERRNO, C run-time error 2: No such file  "
                                                 "\\w{3} \\w{3} [ \\d]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d \n")))
      << r.out;
}

// Codes and inserts take decimal or 0x hex. "010" is ten, not octal eight; "-5" keeps its sign;
// "0x1F" is 31; and 134381585 is 0x08028011 written in decimal.
TEST(QxMsg, NumbersAreDecimalOrHex) {
  struct {
    std::vector<std::string> args;
    const char* starts;
  } cases[] = {
      {{"msg", "134381585"}, "%QXSTS-S-NORMAL, normal successful completion  "},  // 0x08028011
      {{"msg", "0x0808800A", "010", "x"}, "%QXCRTL-E-ERRNO, C run-time error 10: x  "},
      {{"msg", "0x0808800A", "-5", "x"}, "%QXCRTL-E-ERRNO, C run-time error -5: x  "},
      {{"msg", "0x0808800A", "0x1F", "x"}, "%QXCRTL-E-ERRNO, C run-time error 31: x  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    auto r = run_qx(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
  }
}

TEST(QxMsg, MissingMessageOrFacilityIsNothingFound) {
  auto r = run_qx({"msg", "0x0809FFFA"});
  // A missing message exits 1, with nothing on stdout and the failure text on stderr.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Facility #9, Severity Level 'ERROR', Message #4095 NOT FOUND"), std::string::npos) << r.err;
  // Listing a facility that has no catalogue on DPATH also exits 1.
  r = run_qx({"msg", "--list", "300"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("facility 300 is in no catalogue on DPATH"), std::string::npos) << r.err;
}

TEST(QxMsg, ListsAFacility) {
  // "02" is read as facility 2. Each listed line is the code in hex, two blanks and the text.
  auto r = run_qx({"msg", "--list", "02"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0x08028011  %QXSTS-S-NORMAL, normal successful completion\n"), std::string::npos) << r.out;
}

// Every bad argument exits 2: codes that are not numbers, are negative or are wider than 32 bits;
// inserts that do not fit in 32 bits; a message that reads an insert that was not given; and a
// --list facility that is not a positive number.
TEST(QxMsg, RefusesBadArguments) {
  struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"msg"}, "give a message code"},
      {{"msg", "0xZZ"}, "give a message code"},
      {{"msg", "-1"}, "give a message code"},
      {{"msg", "0x100000000"}, "give a message code"},
      {{"msg", "0x0808800A", "two", "x"}, "insert 1 must be a number: two"},
      {{"msg", "0x0808800A", "4294967296", "x"}, "insert 1 must be a number: 4294967296"},
      {{"msg", "0x0808800A", "2"}, "the message takes insert 2, which is missing"},
      {{"msg", "--list", "x"}, "--list takes one facility number"},
      {{"msg", "--list", "0"}, "--list takes one facility number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = run_qx(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

// A hand-made catalogue that reads one insert as a number and as a text: qx
// msg says so instead of handing the formatter a number to follow.
TEST(QxMsg, RefusesATextThatReadsAnInsertBothWays) {
  qxtest::TempDir dir;
  std::vector<unsigned char> bytes =
      qxtest::catalogue_bytes(".FACILITY BAD 50\n.SEVERITY ERROR\nBOTH %d and %s\n.END\n");
  namespace layout = qx::msg::layout;
  // The offset of the first message's order bytes comes from the layout constants. The writes
  // below point both conversions at insert 1.
  const size_t order = layout::kIndexStart + layout::kRecordSize + layout::kEntryOrderOffset;
  bytes[order] = 1;
  bytes[order + 1] = 1;
  bytes[order + 2] = layout::kNaturalOrder;
  qxtest::write_file(dir.file("FAC001.dat"), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // 0x0832000A looks up facility 50, with DPATH naming only the directory that holds the hand-made
  // file; the refusal exits 2.
  auto r = run_qx({"msg", "0x0832000A", "5"}, {"DPATH=" + dir.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("reads insert 1 both as a text and as a number"), std::string::npos) << r.err;
}

TEST(QxMsg, HelpSaysHowInsertsAndExitStatusesWork) {
  auto r = run_qx({"msg", "--help"});
  EXPECT_EQ(r.status, 0);
  // Help exits 0 and names the meaning of each exit status.
  EXPECT_NE(r.out.find("Exit status: 0 printed, 1 no such message or facility"), std::string::npos) << r.out;
}

}  // namespace
