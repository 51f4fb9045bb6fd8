// System options: the service's value, else the built-in default, else "".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/system_options.h"
#include "qx/sysopt.h"
#include "support/test_support.h"

namespace {

TEST(SystemOptions, DefaultsWhenNothingIsSet) {
  qxtest::ScopedEnv no_file("QX_SYSOPT_FILE", nullptr);
  struct Row {
    const char* name;
    const char* expected;
  };
  const Row rows[] = {
      {"USER_STATUS", "ACTIVE"},   {"user_status", "ACTIVE"}, {"User_Status", "ACTIVE"},
      {"SSF_NUMUSRS", "150"},      {"SSF_SECUSERS", "%QXIGLBL0000%/db/secusers.rdw"},
      {"DAEMON_RULEFILE", "%QXIGLBL0000%/db/rulefile"},       {"USER_PROFILE", ""},
      {"NO_SUCH_OPTION", ""},      {"", ""},                  {"USER_STATUSX", ""},
      {"USER_STATU", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    qxtest::ScopedEnv unset((std::string("QXSYSOPT_") + r.name).c_str(), nullptr);
    const char* value = QX_GetSysOpt(r.name);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, r.expected);
  }
  EXPECT_STREQ(QX_GetSysOpt(nullptr), "");
}

TEST(SystemOptions, DefaultTableHasItsRowsInOrder) {
  const qx::sysopt::Default* table = qx::sysopt::defaults();
  EXPECT_STREQ(table[0].name, "SSF_NUMUSRS");
  EXPECT_STREQ(table[qx::sysopt::kDefaults - 1].name, "USER_STATUS");
  for (size_t i = 0; i < qx::sysopt::kDefaults; ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(QX_GetSysDeflt(table[i].name), table[i].value);
    EXPECT_EQ(std::strchr(table[i].value, '\\'), nullptr);
  }
  EXPECT_EQ(QX_GetSysDeflt("NO_SUCH_OPTION"), nullptr);
  EXPECT_EQ(QX_GetSysDeflt(nullptr), nullptr);
  EXPECT_STREQ(QX_GetSysDeflt("sec_active"), "INACTIVE");
}

TEST(SystemOptions, ServiceValuesWinOverDefaults) {
  qxtest::TempDir dir;
  std::string file = dir.file("sysopts");
  qxtest::write_file(file, "USER_STATUS=SUSPENDED\nSSF_NUMUSRS=10\nOWN_OPTION=x y \n");
  qxtest::ScopedEnv options_file("QX_SYSOPT_FILE", file.c_str());
  qxtest::ScopedEnv from_env("QXSYSOPT_SSF_NUMUSRS", "999");
  qxtest::ScopedEnv empty("QXSYSOPT_USER_PROFILE", "");
  EXPECT_STREQ(QX_GetSysOpt("USER_STATUS"), "SUSPENDED");
  EXPECT_STREQ(QX_GetSysOpt("SSF_NUMUSRS"), "999");  // the environment first
  EXPECT_STREQ(QX_GetSysOpt("OWN_OPTION"), "x y ");
  EXPECT_STREQ(QX_GetSysOpt("USER_PROFILE"), "");     // set, though empty
  EXPECT_STREQ(QX_GetSysOpt("USER_CASE"), "M");
}

// A set option is found whatever case the caller asks in, as its default
// is: security switches asked for in lower case must not read as their
// defaults while they are set.
TEST(SystemOptions, SetOptionsAreFoundIgnoringCase) {
  qxtest::TempDir dir;
  std::string file = dir.file("sysopts");
  qxtest::write_file(file, "SEC_PASSWORD=ON\nUSER_NODE=FILENODE\n");
  qxtest::ScopedEnv options_file("QX_SYSOPT_FILE", file.c_str());
  qxtest::ScopedEnv active("QXSYSOPT_SEC_ACTIVE", "ACTIVE");
  qxtest::ScopedEnv own("QXSYSOPT_own_option", "own");
  struct Row {
    const char* name;
    const char* expected;
  } rows[] = {
      {"SEC_ACTIVE", "ACTIVE"},      {"sec_active", "ACTIVE"},  {"Sec_Active", "ACTIVE"},
      {"sec_password", "ON"},        {"user_node", "FILENODE"}, {"sec_logonflag", "OFF"},
      {"own_option", "own"},         {"OWN_OPTION", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(QX_GetSysOpt(r.name), r.expected);
  }
  // A value set under the caller's own spelling is still found.
  qxtest::ScopedEnv lower("QXSYSOPT_user_case", "U");
  EXPECT_STREQ(QX_GetSysOpt("user_case"), "U");
  EXPECT_STREQ(QX_GetSysOpt("USER_CASE"), "M");
}

// A text handed out stays as it was when the option changes, so a thread
// holding it never sees it rewritten.
TEST(SystemOptions, AHandedOutTextNeverChanges) {
  const char* first;
  {
    qxtest::ScopedEnv value("QXSYSOPT_USER_NODE", "NODE_A");
    first = QX_GetSysOpt("USER_NODE");
  }
  qxtest::ScopedEnv value("QXSYSOPT_USER_NODE", "NODE_B");
  EXPECT_STREQ(QX_GetSysOpt("USER_NODE"), "NODE_B");
  EXPECT_STREQ(first, "NODE_A");
}

}  // namespace
