// The sibling services: logical and system-option lookup, and the console.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/logical.h"

#include "qx/qxvenv.h"
#include "qx/qxvoprc.h"
#include "support/test_support.h"

namespace {

TEST(Logicals, EnvironmentFirstThenTheLogicalsFile) {
  qxtest::TempDir dir;
  // Lines starting with '#' are skipped, leading blanks and a CR before the newline are dropped,
  // an "export" followed by a blank or tab is stripped, a line with no '=' or no name defines
  // nothing, and a trailing blank in a value is kept.
  qxtest::write_file(dir.file("logicals"),
                     "# site settings\nQX_T_A = from file \nQX_T_B=file b\r\nQX_T_EMPTY=\n"
                     "  QX_T_A=second definition\nbroken line\nexport QX_T_X=\texported\n"
                     "export\tQX_T_Y =y\nexport=not a keyword\nexportQX_T_Z=z\n= no name\nexport  \n");
  qxtest::ScopedEnv file("QX_LOGICALS_FILE", dir.file("logicals").c_str());
  // QX_T_B is also in the file, so its value shows the environment is read first.
  qxtest::ScopedEnv b("QX_T_B", "from env");
  struct {
    const char* name;
    const char* value;  // null: not defined
  } rows[] = {
      {"QX_T_A", "from file "},  // blanks around '=' go, the first definition wins
      {"QX_T_B", "from env"},    // the environment before the file
      {"QX_T_EMPTY", ""},        // an empty value is defined
      {"QX_T_X", "exported"},
      {"QX_T_Y", "y"},
      {"export", "not a keyword"},
      {"exportQX_T_Z", "z"},
      {"QX_T_MISSING", nullptr},
      {"broken line", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.value) {
      EXPECT_STREQ(qxvenv_logical(row.name), row.value);
    } else {
      EXPECT_EQ(qxvenv_logical(row.name), nullptr);
    }
  }
  // A null name gives null rather than a lookup.
  EXPECT_EQ(qxvenv_logical(nullptr), nullptr);
}

TEST(Logicals, CopyIsCutLikeSnprintfAndReportsTheFullLength) {
  qxtest::ScopedEnv value("QX_T_COPY", "abcdef");
  qxtest::ScopedEnv empty("QX_T_COPY_EMPTY", "");
  qxtest::ScopedEnv none("QX_T_COPY_NONE", nullptr);
  struct {
    const char* name;
    size_t size;
    long result;
    const char* copied;  // null: the buffer is left alone
  } rows[] = {
      {"QX_T_COPY", 16, 6, "abcdef"},  {"QX_T_COPY", 7, 6, "abcdef"}, {"QX_T_COPY", 6, 6, "abcde"},
      {"QX_T_COPY", 1, 6, ""},         {"QX_T_COPY", 0, 6, nullptr},  {"QX_T_COPY_EMPTY", 4, 0, ""},
      {"QX_T_COPY_NONE", 4, -1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " size " + std::to_string(row.size));
    char buffer[16];
    // Filling with '#' makes any byte the call did not write detectable.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(qxvenv_logical_copy(row.name, buffer, row.size), row.result);
    // The copied text and its NUL are compared, or only the first byte, which must still be '#'
    // when nothing is to be written.
    EXPECT_EQ(std::string(buffer, row.copied ? std::strlen(row.copied) + 1 : 1),
              row.copied ? std::string(row.copied, std::strlen(row.copied) + 1) : std::string("#"));
  }
  // A null buffer with size 0 gives the length alone, so a caller can size a buffer before
  // copying.
  EXPECT_EQ(qxvenv_logical_copy("QX_T_COPY", nullptr, 0), 6) << "the length alone";
  EXPECT_EQ(qxvenv_logical_copy(nullptr, nullptr, 0), -1);
}

TEST(Logicals, WritableTextAndEveryLookupGivesTheFullValue) {
  qxtest::ScopedEnv user("QX_T_USER", "jsmith");
  char* first = qxvenv_logical("QX_T_USER");
  ASSERT_NE(first, nullptr);
  // The text handed out is writable; here it is upper-cased in place to "JSMITH".
  for (char* p = first; *p; ++p) *p = static_cast<char>(toupper(*p));
  char* second = qxvenv_logical("QX_T_USER");
  EXPECT_STREQ(second, "jsmith") << "a lookup copies the current value in again";
  std::string longer(100, 'v');
  setenv("QX_T_USER", longer.c_str(), 1);
  char* third = qxvenv_logical("QX_T_USER");
  EXPECT_EQ(third, longer);
  // first reads "jsmith" again because the second lookup rewrote its storage, while the
  // 100-character value was placed elsewhere, leaving first readable.
  EXPECT_STREQ(first, "jsmith") << "an earlier text stays valid when the value grows";
}

// A change is looked for at most once a second, so it is polled for here;
// the deadline is generous for a loaded machine.
TEST(Logicals, FileChangesAreSeenWithinAboutASecond) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("logicals"), "QX_T_C=one\n");
  qxtest::ScopedEnv file("QX_LOGICALS_FILE", dir.file("logicals").c_str());
  EXPECT_STREQ(qxvenv_logical("QX_T_C"), "one") << "a newly named file is read at once";
  struct {
    const char* contents;
    const char* value;  // null: not defined
  } steps[] = {{"QX_T_C=two, longer\n", "two, longer"}, {"QX_T_D=d\n", nullptr}, {"QX_T_C=back\n", "back"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.contents);
    qxtest::write_file(dir.file("logicals"), step.contents);
    auto seen = [&] {
      long n = qxvenv_logical_copy("QX_T_C", nullptr, 0);
      // The lookup with a null buffer tells whether QX_T_C is defined; for the step whose file
      // lacks QX_T_C, it passes only once the lookup returns -1.
      return step.value ? n >= 0 && qx::logical_value("QX_T_C") == step.value : n < 0;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop polls every 20 ms for up to 10 seconds.
    while (!seen() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(seen());
  }
  qxtest::ScopedEnv other("QX_LOGICALS_FILE", dir.file("missing").c_str());
  // Naming a different file takes effect without the one-second wait.
  EXPECT_EQ(qxvenv_logical("QX_T_C"), nullptr) << "a file named anew is looked at at once";
}

TEST(SystemOptions, PrefixedVariableThenOptionsFile) {
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("options"), "SSF_MINPWDLEN=8\nSEC_ACTIVE=ACTIVE\n");
  qxtest::ScopedEnv file("QX_SYSOPT_FILE", dir.file("options").c_str());
  qxtest::ScopedEnv env("QXSYSOPT_SEC_ACTIVE", "INACTIVE");
  EXPECT_STREQ(qxvenv_sysopt("SSF_MINPWDLEN"), "8");
  EXPECT_STREQ(qxvenv_sysopt("SEC_ACTIVE"), "INACTIVE");
  // USER_STATUS is in neither source, and this lookup gives null: no built-in default is applied
  // here.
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
  EXPECT_EQ(__oprmsg("forged\x1b[2J\tline\v"), 0);
  std::string logged = qxtest::read_file(dir.file("console"));
  // Newlines inside the text become blanks and trailing ones are dropped, giving "] facility
  // severity number text".
  EXPECT_NE(logged.find("] QXRDW F 12 %QXRDW-F-BAD, bad record second line\n"), std::string::npos) << logged;
  // __oprmsg writes with facility QX and severity I, and with no number.
  EXPECT_NE(logged.find("] QX I operator text\n"), std::string::npos) << logged;
  // Control characters are escaped so the text cannot add lines or terminal effects: ESC becomes
  // \x1B, tab \t and vertical tab \x0B.
  EXPECT_NE(logged.find("] QX I forged\\x1B[2J\\tline\\x0B\n"), std::string::npos) << logged;
  // Three lines in all show that the null record wrote nothing.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 3);
}

TEST(Console, SyslogDatagramCarriesFacilityAsIdentAndSeverityAsPriority) {
  qxtest::TempDir dir;
  std::string path = dir.file("log.sock");
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With no console file named, the record goes to the datagram socket bound above.
  qxtest::ScopedEnv no_file("QX_CONSOLE_FILE", nullptr);
  qxtest::ScopedEnv sock("QX_CONSOLE_SYSLOG_SOCKET", path.c_str());
  QX_OPR_RECORD record{};
  record.message_number = 3;
  record.severity = 'E';
  record.text_p = "%QXDB-E-X, failed";
  record.facility_p = "QXDB";
  EXPECT_EQ(OprMessage(0, &record), 0);
  char buf[512] = {};
  // MSG_DONTWAIT makes recv fail rather than wait, so the datagram must already be queued when
  // OprMessage returns; reading at most sizeof buf - 1 bytes keeps a NUL at the end.
  ssize_t n = recv(fd, buf, sizeof buf - 1, MSG_DONTWAIT);
  close(fd);
  ASSERT_GT(n, 0);
  std::string datagram(buf, static_cast<size_t>(n));
  // Syslog priority is facility times 8 plus severity: user (1) times 8 plus err (3) gives 11 for
  // severity 'E'.
  EXPECT_EQ(datagram.rfind("<11>", 0), 0u) << "user facility, err priority: " << datagram;
  EXPECT_NE(datagram.find(" QXDB[" + std::to_string(getpid()) + "]: 3 %QXDB-E-X, failed"), std::string::npos)
      << datagram;
}

}  // namespace
