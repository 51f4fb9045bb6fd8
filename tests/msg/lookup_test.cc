// qximsgv and its accessors against catalogues made by the compiler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "catalogue_fixture.h"
#include "msg/default_search.h"
#include "qx/msg.h"

namespace {

using qxtest::CatalogueTest;

// The text area as a caller sees it after trimming trailing blanks.
template <class Block>
std::string area(const Block& b) {
  // strnlen caps the read at the area's size because a failure text fills the area with no NUL.
  // The loop after it keeps at least one character, so an all-blank area trims to one blank, not
  // to an empty string.
  std::string s(b.text, strnlen(b.text, sizeof b.text));
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  return s;
}

// One row of the lookup table: the code handed to qximsgv, whether the insert vector is passed,
// and the status and trimmed text expected back.
struct LookupCase {
  const char* name;
  uint32_t code;
  // False passes a null vector, and the row then expects the catalogue text with its conversions
  // left as written.
  bool with_inserts;
  uint32_t status;
  const char* text;
};

TEST_F(CatalogueTest, LooksUpAndFormats) {
  static const char* kWord = "two";
  // Failures come in two kinds. A facility that reaches FAC001 but has no entry with that number
  // and letter gives "Message #n NOT FOUND". Facilities 100, 0 and the negative one have no
  // catalogue file and give "Message File NOT FOUND". Severity 7 has no name and is printed as the
  // digit.
  const LookupCase cases[] = {
      {"plain", QX_MSGCODE(57, 1, QX_SEV_ERROR), true, QX_STS_SUCCESS, "%QXTEST-E-PLAIN, plain text"},
      {"natural order", QX_MSGCODE(57, 2, QX_SEV_ERROR), true, QX_STS_SUCCESS, "%QXTEST-E-TWO, first 1 second two"},
      {"insert order 2,1", QX_MSGCODE(57, 3, QX_SEV_ERROR), true, QX_STS_SUCCESS, "%QXTEST-E-SWAP, two then 1"},
      {"no inserts: unformatted", QX_MSGCODE(57, 2, QX_SEV_ERROR), false, QX_STS_SUCCESS,
       "%QXTEST-E-TWO, first %d second %s"},
      {"severity 6 matches any letter", QX_MSGCODE(57, 1, 6), true, QX_STS_SUCCESS, "%QXTEST-E-PLAIN, plain text"},
      {"E text under WARNING", QX_MSGCODE(57, 1, QX_SEV_WARNING), true, QX_STS_FAILURE,
       "Facility #57, Severity Level 'WARNING', Message #1 NOT FOUND"},
      {"missing message", QX_MSGCODE(57, 99, QX_SEV_ERROR), true, QX_STS_FAILURE,
       "Facility #57, Severity Level 'ERROR', Message #99 NOT FOUND"},
      {"facility not in FAC001", QX_MSGCODE(58, 1, QX_SEV_FATAL), true, QX_STS_FAILURE,
       "Facility #58, Severity Level 'FATAL', Message #1 NOT FOUND"},
      {"facility 100 has no catalogue", QX_MSGCODE(100, 1, QX_SEV_ERROR), true, QX_STS_FAILURE,
       "Facility #100, Severity Level 'ERROR', Message File NOT FOUND"},
      {"facility 0", QX_MSGCODE(0, 1, 7), true, QX_STS_FAILURE,
       "Facility #0, Severity Level '7', Message File NOT FOUND"},
      {"bit 31 gives a negative facility", 0x8000800Au, true, QX_STS_FAILURE,
       "Facility #-32768, Severity Level 'ERROR', Message File NOT FOUND"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Insert 1 is the integer 1 and insert 2 the word. Message 2 gives "first 1 second two".
    // Message 3 starts with insert 2 and gives "two then 1". The other ten slots stay zero.
    intptr_t inserts[12] = {1, QX_INS(kWord)};
    QX_MSGBLOCK block{};
    block.code = c.code;
    EXPECT_EQ(qximsgv("t", 1, &block, c.with_inserts ? inserts : nullptr, 2), c.status);
    EXPECT_EQ(area(block), c.text);
    if (c.status == QX_STS_FAILURE) {
      // A failure text fills the area without a terminator, which is why area() bounds its read.
      EXPECT_EQ(memchr(block.text, 0, sizeof block.text), nullptr) << "failure text holds no NUL";
    }
  }
}

// The area is pre-filled with 'x' so that a missing terminator would show. A first NUL at index 79
// means the text was cut to 79 characters and the 80th byte holds the NUL.
TEST_F(CatalogueTest, ShortAreaCutsTextTo79) {
  QX_MSGBLOCK80 block{};
  block.code = QX_MSGCODE(57, 4, QX_SEV_ERROR);
  std::memset(block.text, 'x', sizeof block.text);
  ASSERT_EQ(qximsgv("t", 1, &block, nullptr, 1), QX_STS_SUCCESS);
  EXPECT_EQ(strnlen(block.text, 80), 79u);
}

TEST_F(CatalogueTest, FailureTextIsCutToTheShortArea) {
  QX_MSGBLOCK80 block{};
  // 999 fits in the twelve bits the mask keeps, so the message number stays 999, which FAC001 does
  // not hold.
  block.code = QX_MSGCODE(57, 999 & 0xFFF, QX_SEV_INFORMATIONAL);
  EXPECT_EQ(qximsgv("t", 1, &block, nullptr, 1), QX_STS_FAILURE);
  // Even in the short area a failure leaves no NUL in any of its 80 bytes; only the start of the
  // cut text is checked.
  EXPECT_EQ(memchr(block.text, 0, sizeof block.text), nullptr);
  EXPECT_EQ(std::string(block.text, 8), "Facility");
}

TEST_F(CatalogueTest, SearchesDirectoriesInOrder) {
  qxtest::TempDir empty, second;
  qxtest::compile_catalogue(second.path(), "FAC285",
                            ".FACILITY QXNAMED 285\n.SEVERITY FATAL\nX from the second\n.END\n");
  // The list is "<empty>;;<second>/;<dir_>". The empty entry between the semicolons is skipped and
  // the first directory holds no FAC285. The file is found in the second directory, which is given
  // with a trailing slash.
  std::string dpath = empty.path() + ";;" + second.path() + "/;" + dir_.path();
  qxtest::ScopedEnv env("DPATH", dpath.c_str());
  auto path = qx::msg::find_catalogue_path(285);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(*path, second.path() + "/FAC285.dat") << "no doubled separator after a trailing '/'";
  EXPECT_EQ(qx::msg::find_catalogue_path(286), nullptr);
  const std::string* shared = qx::msg::find_catalogue_path(57);
  ASSERT_NE(shared, nullptr);
  // Facility 57 resolves to FAC001 in the fixture directory, the last entry, because no earlier
  // directory holds that file.
  EXPECT_EQ(*shared, dir_.path() + "/FAC001.dat") << "1 to 99 share FAC001";
}

TEST_F(CatalogueTest, ADpathOfNoDirectoryFindsNoCatalogue) {
  // An empty DPATH names no directory, so the lookup fails with the no-file text instead of
  // falling back to the installed places.
  qxtest::ScopedEnv env("DPATH", "");
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(57, 1, QX_SEV_ERROR);
  EXPECT_EQ(qximsgv("t", 1, &block, nullptr, 2), QX_STS_FAILURE);
  EXPECT_EQ(area(block), "Facility #57, Severity Level 'ERROR', Message File NOT FOUND");
}

// Without DPATH the library searches where it was installed: beside its
// own file, then the configured directory; never a build directory.
TEST_F(CatalogueTest, WithoutDpathOnlyTheInstalledPlacesAreSearched) {
  // The default list is two directories joined by one semicolon: the one beside the library's own
  // file first, then the configured one.
  const std::string& path = qx::msg::default_search_path();
  size_t semi = path.find(';');
  ASSERT_NE(semi, std::string::npos) << path;
  std::string beside = path.substr(0, semi), configured = path.substr(semi + 1);
  char exe[4096];
  // readlink does not terminate its result, so only the n bytes it reports are used.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string here(exe, static_cast<size_t>(n));
  // Keeping everything up to and including the last slash leaves the executable's directory as the
  // prefix to compare against.
  here.resize(here.rfind('/') + 1);
  EXPECT_EQ(beside.rfind(here, 0), 0u) << beside;
  for (const std::string& dir : {beside, configured}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(std::string_view(dir).ends_with("/share/qxvcomn/msg"));
    EXPECT_EQ(dir.find(QX_TEST_MSG_DIR), std::string::npos);
  }
  EXPECT_EQ(configured.front(), '/');
  EXPECT_EQ(configured.find(';'), std::string::npos);

  // With DPATH unset, the catalogue may not be installed, so the result is checked only when
  // something is found.
  qxtest::ScopedEnv env("DPATH", nullptr);
  const std::string* found = qx::msg::find_catalogue_path(57);
  if (found) {
    EXPECT_TRUE(found->rfind(beside, 0) == 0 || found->rfind(configured, 0) == 0) << *found;
  }
}

TEST_F(CatalogueTest, DpathTextIsNotWritten) {
  // The list ends in a directory that does not exist. After the lookup, the environment value must
  // read back exactly as it was set.
  std::string dpath = dir_.path() + ";/nonexistent";
  qxtest::ScopedEnv env("DPATH", dpath.c_str());
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(57, 1, QX_SEV_ERROR);
  qximsgv("t", 1, &block, nullptr, 2);
  EXPECT_EQ(std::string(getenv("DPATH")), dpath);
}

TEST_F(CatalogueTest, AccessorsReadTheCurrentCatalogue) {
  // Before any lookup no catalogue is current, so even a facility that FAC001 holds is not
  // returned.
  EXPECT_EQ(QX_get_facility(57), nullptr) << "no catalogue is current yet";
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(57, 1, QX_SEV_ERROR);
  ASSERT_EQ(qximsgv("t", 1, &block, nullptr, 2), QX_STS_SUCCESS);
  const QX_FACILITY_RECORD* record = QX_get_facility(57);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, "QXTEST");
  // The fixture's FAC001 holds five messages. Facility 9 is not in it and gives null.
  EXPECT_EQ(record->count, 5u);
  EXPECT_EQ(QX_get_facility(9), nullptr);
  const QX_MSG_ENTRY* entry = QX_get_msg_ptr(record, 3);
  ASSERT_NE(entry, nullptr);
  // Message 3 takes its inserts in the order 2,1, so its order list starts with insert 2.
  EXPECT_EQ(entry->order[0], 2);
  // 6 is one past the count of five, so no entry comes back; a null record also gives null.
  EXPECT_EQ(QX_get_msg_ptr(record, 6), nullptr);
  EXPECT_EQ(QX_get_msg_ptr(nullptr, 1), nullptr);
  // QX_get_msg succeeds at an offset taken from a real entry and fails at one beyond the end of
  // the file.
  EXPECT_EQ(QX_get_msg(nullptr, 0, entry->text_offset), QX_STS_SUCCESS);
  EXPECT_EQ(QX_get_msg(nullptr, 0, 0x7FFFFFFF), QX_STS_FAILURE) << "an offset outside the file";
  EXPECT_EQ(QX_init_file(), QX_STS_SUCCESS);
}

// A record of a catalogue held by the process stays usable after another
// catalogue was used last.
TEST_F(CatalogueTest, EntriesOfACatalogueThatIsNotCurrentAreFound) {
  // FAC285 goes into the same directory as FAC001, so one DPATH finds both.
  qxtest::compile_catalogue(dir_.path(), "FAC285", ".FACILITY QXNAMED 285\n.SEVERITY FATAL\nX named\n.END\n");
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(57, 1, QX_SEV_ERROR);
  ASSERT_EQ(qximsgv("t", 1, &block, nullptr, 2), QX_STS_SUCCESS);
  const QX_FACILITY_RECORD* shared = QX_get_facility(57);
  ASSERT_NE(shared, nullptr);
  block.code = QX_MSGCODE(285, 1, QX_SEV_FATAL);
  ASSERT_EQ(qximsgv("t", 1, &block, nullptr, 2), QX_STS_SUCCESS);
  // QX_get_facility reads only the current catalogue, which is FAC285 after the second lookup.
  EXPECT_EQ(QX_get_facility(57), nullptr) << "FAC285 is current now";
  // The record kept from FAC001 still leads to its entries, and its count of five still bounds
  // them.
  const QX_MSG_ENTRY* entry = QX_get_msg_ptr(shared, 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->number, 3u);
  EXPECT_EQ(entry->order[0], 2);
  EXPECT_EQ(QX_get_msg_ptr(shared, 6), nullptr);
  int on_stack = 0;
  // A pointer into no catalogue the process holds is refused instead of being read as a record.
  EXPECT_EQ(QX_get_msg_ptr(reinterpret_cast<const QX_FACILITY_RECORD*>(&on_stack), 1), nullptr)
      << "a record in no catalogue is not read";
}

TEST(SeverityCheck, ComparesTheLetterAtPositionOne) {
  // The letter compared is the one at index 1, 'E' in "-E-X". A result of zero means the severity
  // matches.
  EXPECT_EQ(QX_severity_not_equal("-E-X", QX_SEV_ERROR), 0);
  EXPECT_NE(QX_severity_not_equal("-E-X", QX_SEV_WARNING), 0);
  EXPECT_EQ(QX_severity_not_equal("-I-X", QX_SEV_INFORMATIONAL), 0);
  // Severities 5 to 7 match any letter, even one that names no severity.
  for (int s = 5; s <= 7; ++s) EXPECT_EQ(QX_severity_not_equal("-Q-X", s), 0);
  // An empty or null text never matches.
  EXPECT_NE(QX_severity_not_equal("", QX_SEV_ERROR), 0) << "never reads past a short text";
  EXPECT_NE(QX_severity_not_equal(nullptr, QX_SEV_ERROR), 0);
}

TEST(IoError, WritesTheTableEntryAndTurnsItsNulIntoABlank) {
  QX_MSGBLOCK block{};
  std::memset(block.text, '#', sizeof block.text);
  qx::msg::set_text_size(512);
  EXPECT_EQ(QX_IO_error(&block, 2, "FAC001.dat"), QX_STS_FAILURE);
  // Table index 2 gives the entry numbered 0003. Its closing NUL becomes the blank after the
  // newline, and nothing past the entry's length is written.
  std::string expected = "%QXIMSGV_F_0003 File Not Found or Access denied 'FAC001.dat'\n ";
  EXPECT_EQ(std::string(block.text, expected.size()), expected);
  EXPECT_EQ(block.text[expected.size()], '#') << "the rest of the area is left alone";
  EXPECT_EQ(QX_msg_error(&block, 1, nullptr), QX_STS_FAILURE);
  // Index 1 gives entry 0002 in the same way; only the first 40 characters are compared.
  EXPECT_EQ(std::string(block.text, 40), "%QXIMSGV_F_0002 Message directory not fo");
  // Index 12 lies outside the table. The call still reports failure, but the area keeps the '%' of
  // the previous text.
  EXPECT_EQ(QX_IO_error(&block, 12, "x"), QX_STS_FAILURE) << "an index outside the table writes nothing";
  EXPECT_EQ(block.text[0], '%');
}

}  // namespace

