// qx msg end to end, on the catalogues of the build.
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace {

using qxtest::run_qx;

TEST(QxMsg, PrintsTheLineQxmsgfWrites) {
  auto r = run_qx({"msg", "0x0808800A", "2", "No such file"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("%QXCRTL-E-ERRNO, C run-time error 2: No such file  "
                                                 "\\w{3} \\w{3} [ \\d]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d \n")))
      << r.out;
}

TEST(QxMsg, DecimalCodesAndMissingMessages) {
  auto r = run_qx({"msg", "134381585"});  // 0x08028011
  EXPECT_EQ(r.out.rfind("%QXSTS-S-NORMAL, normal successful completion  ", 0), 0u) << r.out;
  r = run_qx({"msg", "0x0809FFFA"});
  EXPECT_EQ(r.out.rfind("Facility #9, Severity Level 'ERROR', Message #4095 NOT FOUND  ", 0), 0u) << r.out;
}

TEST(QxMsg, ListsAFacility) {
  auto r = run_qx({"msg", "--list", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0x08028011  %QXSTS-S-NORMAL, normal successful completion\n"), std::string::npos) << r.out;
  r = run_qx({"msg", "--list", "300"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("facility 300 is in no catalogue on DPATH"), std::string::npos) << r.err;
}

TEST(QxMsg, RefusesBadArguments) {
  struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"msg"}, "give a message code"},
      {{"msg", "0xZZ"}, "give a message code"},
      {{"msg", "0x0808800A", "two", "x"}, "insert 1 must be a number: two"},
      {{"msg", "0x0808800A", "2"}, "the message takes insert 2, which is missing"},
      {{"msg", "--list", "x"}, "--list takes one facility number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = run_qx(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

TEST(QxMsg, FindsTheBuiltCataloguesWithoutDpath) {
  auto r = run_qx({"msg", "0x08028011"}, {"DPATH"});
  EXPECT_EQ(r.out.rfind("%QXSTS-S-NORMAL", 0), 0u) << r.out << r.err;
}

}  // namespace
