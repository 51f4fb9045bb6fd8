// The sibling services: logical and system-option lookup, and the console.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "qx/qxvenv.h"
#include "qx/qxvoprc.h"
#include "support/test_support.h"

namespace {

TEST(Logicals, EnvironmentFirstThenTheLogicalsFile) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("logicals"), "# site settings\nQX_T_A = from file\nQX_T_B=file b\r\nQX_T_EMPTY=\n"
                                            "  QX_T_A=second definition\nbroken line\n");
  qxtest::ScopedEnv file("QX_LOGICALS_FILE", dir.file("logicals").c_str());
  qxtest::ScopedEnv b("QX_T_B", "from env");
  EXPECT_STREQ(qxvenv_logical("QX_T_A"), " from file") << "blanks around the name go, the value stays";
  EXPECT_STREQ(qxvenv_logical("QX_T_B"), "from env");
  ASSERT_NE(qxvenv_logical("QX_T_EMPTY"), nullptr) << "an empty value is defined";
  EXPECT_STREQ(qxvenv_logical("QX_T_EMPTY"), "");
  EXPECT_EQ(qxvenv_logical("QX_T_MISSING"), nullptr);
  EXPECT_EQ(qxvenv_logical(nullptr), nullptr);
}

TEST(Logicals, WritableTextAndEveryLookupGivesTheFullValue) {
  qxtest::ScopedEnv user("QX_T_USER", "jsmith");
  char* first = qxvenv_logical("QX_T_USER");
  ASSERT_NE(first, nullptr);
  for (char* p = first; *p; ++p) *p = static_cast<char>(toupper(*p));
  char* second = qxvenv_logical("QX_T_USER");
  EXPECT_STREQ(second, "jsmith") << "a lookup copies the current value in again";
  std::string longer(100, 'v');
  setenv("QX_T_USER", longer.c_str(), 1);
  char* third = qxvenv_logical("QX_T_USER");
  EXPECT_EQ(third, longer);
  EXPECT_STREQ(first, "jsmith") << "an earlier text stays valid when the value grows";
}

TEST(Logicals, FileChangesAreSeen) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("logicals"), "QX_T_C=one\n");
  qxtest::ScopedEnv file("QX_LOGICALS_FILE", dir.file("logicals").c_str());
  EXPECT_STREQ(qxvenv_logical("QX_T_C"), "one");
  qxtest::write_file(dir.file("logicals"), "QX_T_C=two, longer\n");
  EXPECT_STREQ(qxvenv_logical("QX_T_C"), "two, longer");
}

TEST(SystemOptions, PrefixedVariableThenOptionsFile) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("options"), "SSF_MINPWDLEN=8\nSEC_ACTIVE=ACTIVE\n");
  qxtest::ScopedEnv file("QX_SYSOPT_FILE", dir.file("options").c_str());
  qxtest::ScopedEnv env("QXSYSOPT_SEC_ACTIVE", "INACTIVE");
  EXPECT_STREQ(qxvenv_sysopt("SSF_MINPWDLEN"), "8");
  EXPECT_STREQ(qxvenv_sysopt("SEC_ACTIVE"), "INACTIVE");
  EXPECT_EQ(qxvenv_sysopt("USER_STATUS"), nullptr);
  EXPECT_EQ(qxvenv_logical("SSF_MINPWDLEN"), nullptr) << "options and logicals are apart";
}

TEST(Console, RecordBecomesOneLineInTheConsoleFile) {
  qxtest::TempDir dir;
  qxtest::ScopedEnv file("QX_CONSOLE_FILE", dir.file("console").c_str());
  QX_OPR_RECORD record{};
  record.message_number = 12;
  record.severity = 'F';
  record.text_p = "%QXRDW-F-BAD, bad record\nsecond line\n";
  record.facility_p = "QXRDW";
  EXPECT_EQ(OprMessage(0, &record), 0);
  EXPECT_EQ(__oprmsg("operator text\n"), 0);
  EXPECT_EQ(OprMessage(0, nullptr), -1);
  std::string logged = qxtest::read_file(dir.file("console"));
  EXPECT_NE(logged.find("] QXRDW F 12 %QXRDW-F-BAD, bad record second line\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("] QX I operator text\n"), std::string::npos) << logged;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2);
}

TEST(Console, SyslogDatagramCarriesFacilityAsIdentAndSeverityAsPriority) {
  qxtest::TempDir dir;
  std::string path = dir.file("log.sock");
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  qxtest::ScopedEnv no_file("QX_CONSOLE_FILE", nullptr);
  qxtest::ScopedEnv sock("QX_CONSOLE_SYSLOG_SOCKET", path.c_str());
  QX_OPR_RECORD record{};
  record.message_number = 3;
  record.severity = 'E';
  record.text_p = "%QXDB-E-X, failed";
  record.facility_p = "QXDB";
  EXPECT_EQ(OprMessage(0, &record), 0);
  char buf[512] = {};
  ssize_t n = recv(fd, buf, sizeof buf - 1, MSG_DONTWAIT);
  close(fd);
  ASSERT_GT(n, 0);
  std::string datagram(buf, static_cast<size_t>(n));
  EXPECT_EQ(datagram.rfind("<11>", 0), 0u) << "user facility, err priority: " << datagram;
  EXPECT_NE(datagram.find(" QXDB[" + std::to_string(getpid()) + "]: 3 %QXDB-E-X, failed"), std::string::npos)
      << datagram;
}

}  // namespace
