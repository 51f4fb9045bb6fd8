// ValidId, QX_cuserid, osCompat_MB_SERVICE_NOTIFICATION and BackEnd_free.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/logical.h"
#include "frame/os_version.h"
#include "qx/frame.h"
#include "support/test_support.h"

namespace {

// Each row is text, length and the expected result, 1 or 0; a length of 0 checks the whole text,
// so "AB*C" with length 2 checks only "AB" and gives 1, while lengths 3 and 0 reach the '*' and
// give 0. Blank, '*', '"', '%', '\'' and '?' make an id give 0; tab and bytes above 0x7F do not.
TEST(ValidId, Table) {
  struct Row {
    const char* id;
    int length;
    int expected;
  };
  const Row rows[] = {
      {nullptr, 0, 1},      {"", 0, 1},          {"JSMITH", 0, 1},    {"AB*C", 2, 1},  {"AB*C", 3, 0},
      {"AB*C", 0, 0},       {"has blank", 0, 0}, {"has blank", 3, 1}, {"q\"", 0, 0},   {"50%", 0, 0},
      {"it's", 0, 0},       {"what?", 0, 0},     {"AB", 99, 1},       {"A B", -5, 0},  {"tab\tok", 0, 1},
      {"\x80\xff", 0, 1},   {"*", 1, 0},         {"?", INT32_MAX, 0},
  };
  for (const Row& r : rows) {
    // The trace names the failing row, as all rows run in one test; a null id is printed as
    // "(null)" because a std::string cannot be built from a null pointer.
    SCOPED_TRACE(std::string(r.id ? r.id : "(null)") + " / " + std::to_string(r.length));
    EXPECT_EQ(ValidId(r.id, r.length), r.expected);
  }
}

// A length beyond the text stops at its NUL: nothing after it is read.
TEST(ValidId, LengthPastTheTextStopsAtItsEnd) {
  // The '*' bytes after the NUL would make the id give 0 if they were read, so a result of 1 shows
  // the scan ends at the NUL although the length says 8.
  char text[8] = {'A', 'B', '\0', '*', '*', '*', '*', '*'};
  EXPECT_EQ(ValidId(text, 8), 1);
}

TEST(UserName, FromUseridUpperCasedOrQxdb) {
  {
    qxtest::ScopedEnv user("USERID", "jsmith");
    char buffer[32];
    // Given a buffer, the upper-cased name is written there and that buffer is returned; given
    // null, a text of its own is returned.
    EXPECT_EQ(QX_cuserid(buffer), buffer);
    EXPECT_STREQ(buffer, "JSMITH");
    EXPECT_STREQ(QX_cuserid(nullptr), "JSMITH");
    // The logical itself is not changed: its text belongs to the service.
    EXPECT_EQ(qx::logical_value("USERID").value_or(""), "jsmith");
  }
  // With USERID in neither the environment nor a logicals file, the name falls back to "QXDB".
  qxtest::ScopedEnv none("USERID", nullptr);
  qxtest::ScopedEnv no_file("QX_LOGICALS_FILE", nullptr);
  EXPECT_STREQ(QX_cuserid(nullptr), "QXDB");
}

// A version is major times 100 plus minor, taken from the first two dot-separated numbers:
// "2.6.32" gives 2*100+6 = 206 and "10.99.1" gives 1099. A minor above 99, a major too large, or a
// part that is missing or not a number gives no version.
TEST(OsCompat, VersionFromKernelRelease) {
  struct Row {
    const char* release;
    int expected;  // -1: no version
  };
  const Row rows[] = {{"6.1.0-18-amd64", 601}, {"4.0", 400},  {"3.51", 351}, {"2.6.32", 206},
                      {"10.99.1", 1099},       {"", -1},      {"6", -1},     {"6.", -1},
                      {".1", -1},              {"x.1", -1},   {"6.100", -1}, {"99999.1", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.release);
    auto v = qx::oscompat::version_of(r.release);
    EXPECT_EQ(v.value_or(-1), r.expected);
  }
  EXPECT_EQ(qx::oscompat::version_of(nullptr), std::nullopt);
  EXPECT_EQ(qx::oscompat::flag_for(400), 0x200000u);
  EXPECT_EQ(qx::oscompat::flag_for(351), 0x40000u);
}

TEST(OsCompat, EveryCallTracesVersionAndFlag) {
  qxtest::TempDir dir;
  std::string trace = dir.file("trace");
  qxtest::ScopedEnv file("QX_TRACE_FILE", trace.c_str());
  qxtest::ScopedEnv quiet("QX_QXIDEBUG", nullptr);
  EXPECT_EQ(osCompat_MB_SERVICE_NOTIFICATION(), 0x200000u);  // any kernel this runs on is past 4.0
  EXPECT_EQ(osCompat_MB_SERVICE_NOTIFICATION(), 0x200000u);
  std::string traced = qxtest::read_file(trace);
  size_t first = traced.find(" oscompat: ver = ");
  ASSERT_NE(first, std::string::npos) << traced;
  // Searching again from first + 1 shows that each of the two calls wrote a trace line of its own.
  EXPECT_NE(traced.find(" oscompat: ver = ", first + 1), std::string::npos);
  EXPECT_NE(traced.find("value = 0x200000."), std::string::npos) << traced;
}

// No result is returned; the test passes if neither call fails.
TEST(BackEndFree, ReleasesHeapMemoryAndAcceptsNull) {
  BackEnd_free(std::malloc(16));
  BackEnd_free(nullptr);
}

}  // namespace
