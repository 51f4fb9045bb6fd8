// The report call the other families use instead of QXmsgf: each case writes
// the line QXmsgf writes for the same message, and the insert count comes
// from the words given, whatever the flags' low byte says.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace {

constexpr uint32_t kPlain = QX_MSGCODE(57, 1, QX_SEV_ERROR);
constexpr uint32_t kTwo = QX_MSGCODE(57, 2, QX_SEV_ERROR);

// The line without its time stamp, which two calls may write a second apart.
std::string without_stamp(const std::string& line) {
  static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace(line, stamp, "<stamp>");
}

using InternalReportTest = qxtest::CatalogueTest;

TEST_F(InternalReportTest, WritesWhatQxmsgfWrites) {
  static const char kX[] = "x";
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t flags;                 // as given to report: any count in the low byte is replaced
    std::vector<intptr_t> inserts;  // what report is given, and QXmsgf with the count in its flags
  };
  const Case cases[] = {
      {"no inserts", kPlain, QX_MSGF_LINE, {}},
      {"two inserts", kTwo, QX_MSGF_LINE, {7, reinterpret_cast<intptr_t>(kX)}},
      {"a count in the flags is the span's", kTwo, QX_MSGF_LINE | 9, {7, reinterpret_cast<intptr_t>(kX)}},
      {"no console", kTwo, QX_MSGF_LINE | QX_MSGF_NOCONSOLE, {3, reinterpret_cast<intptr_t>(kX)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    intptr_t w[2] = {};
    for (size_t i = 0; i < c.inserts.size(); ++i) w[i] = c.inserts[i];
    uint32_t exported_flags = (c.flags & ~0xFFu) | static_cast<uint32_t>(c.inserts.size());
    qxtest::CaptureFd expected_err(2);
    QXmsgf(2, 12, "common/src/t", c.code, exported_flags, w[0], w[1]);
    std::string expected = without_stamp(expected_err.take());
    qxtest::CaptureFd err(2);
    qx::msg::report(12, "common/src/t", c.code, c.flags, c.inserts);
    EXPECT_EQ(without_stamp(err.take()), expected);
  }
}

TEST_F(InternalReportTest, ReadsTwelveInsertsAtMost) {
  qxtest::compile_catalogue(dir_.path(), "FAC001",
                            ".FACILITY QXTEST 57\n.SEVERITY ERROR\n"
                            "MANY %d %d %d %d %d %d %d %d %d %d %d %d\n.END\n");
  qx::msg::release_catalogues();
  const intptr_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  qxtest::CaptureFd err(2);
  qx::msg::report(1, "t", QX_MSGCODE(57, 1, QX_SEV_ERROR), QX_MSGF_LINE, words);
  EXPECT_EQ(err.take().rfind("%QXTEST-E-MANY, 1 2 3 4 5 6 7 8 9 10 11 12  ", 0), 0u);
}

TEST_F(InternalReportTest, PreformattedTextAndTheCallersErrno) {
  qxtest::CaptureFd expected_err(2);
  QXmsgf(2, 1, "t", 0, QX_MSGF_LINE | QX_MSGF_PREFORMATTED, "disk full");
  std::string expected = without_stamp(expected_err.take());
  qxtest::CaptureFd err(2);
  qx::msg::report_text(1, "t", 0, QX_MSGF_LINE, "disk full");
  EXPECT_EQ(without_stamp(err.take()), expected);
  EXPECT_EQ(expected.rfind("disk full", 0), 0u);

  errno = ENOENT;
  qxtest::CaptureFd err2(2);
  qx::msg::report(1, "t", kPlain, QX_MSGF_LINE | QX_MSGF_ERRNO);
  std::string line = err2.take();
  EXPECT_NE(line.find(std::string("C run-time error 2: ") + std::strerror(ENOENT)), std::string::npos) << line;
}

}  // namespace
