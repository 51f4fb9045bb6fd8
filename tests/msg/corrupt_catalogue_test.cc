// A catalogue file is outside input: damaged files give the failure texts,
// never a read outside the mapping (run under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "catalogue_fixture.h"
#include "common/bytes.h"
#include "msg/catalogue_format.h"
#include "qx/msg.h"

namespace {

namespace layout = qx::msg::layout;
using Bytes = std::vector<unsigned char>;

// Offsets in the test catalogue: its first facility record (QXTEST) and the
// entry of message 2.
constexpr size_t kFirstRecord = layout::kIndexStart;
constexpr size_t kEntryTwo = kFirstRecord + layout::kRecordSize + layout::kEntrySize;

struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  uint32_t status;        // for message 57/2
  const char* text_start;  // how the area starts
};

using CorruptCatalogueTest = qxtest::CatalogueTest;

TEST_F(CorruptCatalogueTest, DamagedFilesAreAnsweredWithFailureTexts) {
  const Bytes good = qxtest::catalogue_bytes(qxtest::kTestSource);
  const uint32_t index_end = qx::load_le32(&good[layout::kIndexEndOffset]);
  const Damage cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2, cannot open the data"},
      {"cut inside the header", [](Bytes& b) { b.resize(100); }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2 NOT FOUND"},
      {"cut inside the index", [](Bytes& b) { b.resize(210); }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2 NOT FOUND"},
      {"cut inside the text", [&](Bytes& b) { b.resize(index_end + 40); }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2 NOT FOUND"},
      {"index end past the file: the file bounds the index", [](Bytes& b) { qx::store_le32(&b[layout::kIndexEndOffset], 0xFFFFFFF0u); }, QX_STS_SUCCESS, "%QXTEST-E-TWO"},
      {"entry count past the file", [](Bytes& b) { qx::store_le32(&b[kFirstRecord + layout::kRecordCountOffset], 0x7FFFFFFFu); }, QX_STS_SUCCESS, "%QXTEST-E-TWO, first 0 second (null)"},
      {"text offset past the file", [](Bytes& b) { qx::store_le32(&b[kEntryTwo + layout::kEntryTextOffset], 0xFFFFFFFFu); }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2 NOT FOUND"},
      {"text without NUL", [&](Bytes& b) {
         for (size_t i = index_end; i < b.size(); ++i) if (b[i] == 0) b[i] = 'x';
       }, QX_STS_FAILURE, "Facility #57, Severity Level 'ERROR', Message #2 NOT FOUND"},
      {"insert order out of range", [](Bytes& b) { b[kEntryTwo + layout::kEntryOrderOffset] = 200; b[kEntryTwo + layout::kEntryOrderOffset + 1] = 0; }, QX_STS_SUCCESS, "%QXTEST-E-TWO, first 0 second (null)"},
      {"facility name without NUL", [](Bytes& b) { std::memset(&b[kFirstRecord + layout::kRecordNameOffset], 'N', layout::kRecordNameSize); }, QX_STS_SUCCESS, "%NNNNNNNNNNNN-E-TWO"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    qx::msg::release_catalogues();
    Bytes bytes = good;
    c.apply(bytes);
    qxtest::write_file(dir_.file("FAC001.dat"), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    QX_MSGBLOCK block{};
    block.code = QX_MSGCODE(57, 2, QX_SEV_ERROR);
    intptr_t none[12] = {};
    EXPECT_EQ(qximsgv("t", 1, &block, none, 2), c.status);
    EXPECT_EQ(std::string(block.text, strlen(c.text_start)), c.text_start);
    // The other facility and the accessors stay within the file too.
    block.code = QX_MSGCODE(8, 1, QX_SEV_ERROR);
    qximsgv("t", 1, &block, none, 2);
    QX_get_msg_ptr(QX_get_facility(57), 4095);
  }
}

// A hand-made catalogue whose text reads one insert as a number and as a
// text: the word given as a number is never followed as a string pointer.
TEST_F(CorruptCatalogueTest, InsertReadAsNumberAndTextIsNeverFollowed) {
  Bytes bytes = qxtest::catalogue_bytes(qxtest::kTestSource);
  // Message 2 is "first %d second %s"; both conversions now name insert 1.
  bytes[kEntryTwo + layout::kEntryOrderOffset] = 1;
  bytes[kEntryTwo + layout::kEntryOrderOffset + 1] = 1;
  bytes[kEntryTwo + layout::kEntryOrderOffset + 2] = layout::kNaturalOrder;
  qxtest::write_file(dir_.file("FAC001.dat"), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  intptr_t inserts[QX_MSG_INSERTS] = {5};  // an address nothing may read
  QX_MSGBLOCK block{};
  block.code = QX_MSGCODE(57, 2, QX_SEV_ERROR);
  EXPECT_EQ(qximsgv("t", 1, &block, inserts, 2), QX_STS_SUCCESS);
  EXPECT_STREQ(block.text, "%QXTEST-E-TWO, first 5 second %s");
  char* slot = QXmsgf(2, 1, "t", block.code, 1, inserts[0]);
  EXPECT_STREQ(slot, "%QXTEST-E-TWO, first 5 second %s\n");
}

// The lookup finds entries through an index built per facility; it must
// answer as a walk of the record does: the first of two entries with one
// number, nothing for a number past the 12 bits of a code, nothing for an
// entry past the copy's end.
TEST_F(CorruptCatalogueTest, TheIndexAnswersAsTheWalkOfTheRecordDoes) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> apply;
  };
  const Case cases[] = {
      {"as compiled", [](Bytes&) {}},
      {"two entries numbered 1", [](Bytes& b) { qx::store_le32(&b[kEntryTwo], 1); }},
      {"an entry numbered 4096 + 2", [](Bytes& b) { qx::store_le32(&b[kEntryTwo], 4096 + 2); }},
      {"a count past the file", [](Bytes& b) { qx::store_le32(&b[kFirstRecord + layout::kRecordCountOffset], 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx::msg::release_catalogues();
    Bytes bytes = qxtest::catalogue_bytes(qxtest::kTestSource);
    c.apply(bytes);
    qxtest::write_file(dir_.file("FAC001.dat"),
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (int facility : {57, 8, 9}) {
      for (int number = 0; number <= 6; ++number) {
        SCOPED_TRACE(std::to_string(facility) + "/" + std::to_string(number));
        QX_MSGBLOCK block{};
        block.code = QX_MSGCODE(facility, number, 6);  // severity 6 passes any text
        qximsgv("t", 1, &block, nullptr, 2);
        const unsigned char* record = QX_get_facility(facility) ? qx::msg::find_facility(facility) : nullptr;
        qx::msg::FoundMessage found = qx::msg::find_message(facility, number);
        EXPECT_EQ(found.record, record);
        EXPECT_EQ(found.entry, qx::msg::find_entry(record, number));
      }
    }
  }
}

}  // namespace
