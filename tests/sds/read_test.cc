// Reading buffers: by name, by walking, by repeated name search, and the
// in-place conversion to host form that reading performs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/sds.h"
#include "sds/buffer_ops.h"
#include "sds_fixture.h"

using sdstest::make_buffer;
using sdstest::OwnedBuffer;

namespace {

// Copies with memcpy because a value inside a buffer need not be aligned for a direct uint32_t
// read.
uint32_t host_long(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The same unaligned read for 16-bit values.
uint16_t host_short(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

TEST(SdsGetBufferEntry, TextValueLengthWithAndWithoutTheValuePointer) {
  OwnedBuffer buffer = make_buffer({sdstest::text_value("NAME", "abc")});
  // Byte 19 is the low byte of the first entry's length word, which starts right after the 16-byte
  // header.
  const auto* raw = static_cast<const unsigned char*>(buffer.get());
  EXPECT_EQ(raw[19], 6 + 5 + 4);  // entry length: 6 + (4 + 1) + 3 + 1

  uint32_t length = 0;
  EXPECT_EQ(SdsGetBufferEntry("NAME", buffer.get(), &length, nullptr), SDS_RC_SUCCESS);
  EXPECT_EQ(length, 4u);  // the text's 0 byte counts when only the length is asked for

  void* value = nullptr;
  // Asking for the value changes the reported length to the text alone. The pointer goes into the
  // buffer itself, not into a copy.
  EXPECT_EQ(SdsGetBufferEntry("NAME", buffer.get(), &length, &value), SDS_RC_SUCCESS);
  EXPECT_EQ(length, 3u);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::memcmp(value, "abc", 4), 0);  // followed by its 0 byte
  EXPECT_GT(static_cast<unsigned char*>(value), raw);
  EXPECT_LT(static_cast<unsigned char*>(value), raw + buffer.size());
}

// The first read swaps the stored integers in place. The second and third reads must see the
// host-form flag and not swap them back.
TEST(SdsGetBufferEntry, IntegersComeBackInHostOrderOnEveryRead) {
  OwnedBuffer buffer =
      make_buffer({sdstest::long_value("L", 0x01020304), sdstest::short_value("S", 0xA1B2)});
  for (int read = 1; read <= 3; ++read) {
    SCOPED_TRACE(read);
    void* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(SdsGetBufferEntry("L", buffer.get(), &length, &value), SDS_RC_SUCCESS);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(host_long(value), 0x01020304u);
    ASSERT_EQ(SdsGetBufferEntry("S", buffer.get(), &length, &value), SDS_RC_SUCCESS);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(host_short(value), 0xA1B2u);
  }
}

// Names compare without case but in full. A prefix, a longer name, an empty name and a different
// character all miss, and of the two entries matching "jOb" the earlier one wins.
TEST(SdsGetBufferEntry, NamesMatchWithoutCaseButWhole) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("Job_Name", 1), sdstest::long_value("JOB", 2),
                                    sdstest::long_value("job", 3)});
  struct Case {
    const char* asked;
    unsigned expected;
    uint32_t value;
  } cases[] = {
      {"job_name", SDS_RC_SUCCESS, 1}, {"JOB_NAME", SDS_RC_SUCCESS, 1},
      {"jOb", SDS_RC_SUCCESS, 2},  // the first of two equal names
      {"JOB_NAM", SDS_RC_NOT_FOUND, 0}, {"JOB_NAMES", SDS_RC_NOT_FOUND, 0},
      {"", SDS_RC_NOT_FOUND, 0},       {"JOB@NAME", SDS_RC_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    void* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(SdsGetBufferEntry(c.asked, buffer.get(), &length, &value), c.expected);
    if (c.expected == SDS_RC_SUCCESS) {
      EXPECT_EQ(host_long(value), c.value);
    }
  }
}

// Null required arguments and a bad header are refused before any entry is read. Byte 11 lies in
// the version and byte 0 in the eye-catcher. With both broken the answer is SDS_RC_NOT_SDS, so the
// eye-catcher is checked first.
TEST(SdsGetBufferEntry, ArgumentAndHeaderChecksComeFirst) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("A", 1)});
  const std::vector<unsigned char> before = buffer.bytes();
  uint32_t length = 0;
  void* value = nullptr;
  EXPECT_EQ(SdsGetBufferEntry(nullptr, buffer.get(), &length, &value), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferEntry("A", nullptr, &length, &value), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferEntry("A", buffer.get(), nullptr, &value), SDS_RC_NULL_ARGUMENT);
  auto* raw = static_cast<unsigned char*>(buffer.get());
  raw[11] ^= 1;
  EXPECT_EQ(SdsGetBufferEntry("A", buffer.get(), &length, &value), SDS_RC_BAD_VERSION);
  raw[0] ^= 1;
  EXPECT_EQ(SdsGetBufferEntry("A", buffer.get(), &length, &value), SDS_RC_NOT_SDS);
  raw[0] ^= 1;
  // Puts the header back so the final comparison can cover the whole buffer.
  raw[11] ^= 1;
  EXPECT_EQ(buffer.bytes(), before);  // no entry was touched
}

TEST(SdsReading, ConvertsVisitedEntriesInPlaceAndMarksThem) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("A", 0x11223344),
                                    sdstest::text_value("B", "xy"), {"C", 0x77, {1, 2}}});
  // A is 6 + 2 + 4 = 12 bytes, B is 6 + 2 + 2 + 1 = 11 and C is 6 + 2 + 2 = 10, which gives the
  // offsets 16, 28 and 39.
  auto* raw = static_cast<unsigned char*>(buffer.get());
  const std::vector<unsigned char> header(raw, raw + 16);
  // Entries: A at 16 (length 12), B at 28 (length 11), C at 39 (length 10).
  uint32_t length = 0;
  // Finding B means passing A, so A's header is converted. B's value is left alone because no
  // value pointer was given.
  ASSERT_EQ(SdsGetBufferEntry("B", buffer.get(), &length, nullptr), SDS_RC_SUCCESS);
  EXPECT_EQ(raw[16 + 5], SDS_FLAG_HEADER_HOST);  // A: visited on the way, value untouched
  EXPECT_EQ(host_long(raw + 16), 12u);            // its length word is in host order now
  EXPECT_EQ(std::memcmp(raw + 16 + 8, "\x11\x22\x33\x44", 4), 0);
  EXPECT_EQ(raw[28 + 5], SDS_FLAG_HEADER_HOST);  // B: only its length was asked for
  EXPECT_EQ(raw[39 + 5], 0);                     // C: not reached

  // The walk passes no value pointer, yet it still converts every integer and text value it
  // passes.
  void* cursor = nullptr;
  char name[8];
  unsigned char type = 0;
  while (SdsGetBufferEntries(name, buffer.get(), &length, &type, nullptr, &cursor) == SDS_RC_SUCCESS) {
  }
  EXPECT_EQ(raw[16 + 5], SDS_FLAG_HEADER_HOST | SDS_FLAG_VALUE_HOST);
  EXPECT_EQ(raw[28 + 5], SDS_FLAG_HEADER_HOST | SDS_FLAG_VALUE_HOST);
  EXPECT_EQ(raw[39 + 5], SDS_FLAG_HEADER_HOST);  // opaque values are never converted
  EXPECT_EQ(std::vector<unsigned char>(raw, raw + 16), header);  // header stays in network form
  uint32_t total = 0;
  // SdsHowBigIsBuffer still reads the right total because reading never converts the header.
  EXPECT_EQ(SdsHowBigIsBuffer(&total, buffer.get()), SDS_RC_SUCCESS);
  EXPECT_EQ(total, buffer.size());
}

// Each call fills the name, type, length and value, then moves the cursor on. A text length leaves
// out the 0 byte because a value pointer is given. After the last entry the call answers
// SDS_RC_END_OF_BUFFER and leaves the cursor on the 4-byte terminator.
TEST(SdsGetBufferEntries, WalksEveryEntryInOrderThenEnds) {
  OwnedBuffer buffer = make_buffer({sdstest::short_value("first", 7), sdstest::text_value("second", "hi"),
                                    {"third", 0x99, {0xDE, 0xAD}}});
  struct Expected {
    const char* name;
    unsigned char type;
    uint32_t length;
  } expected[] = {{"first", SDS_TYPE_SHORT, 2}, {"second", SDS_TYPE_TEXT, 2}, {"third", 0x99, 2}};
  void* cursor = nullptr;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    // The "garbage" fill shows that the name is written with its own terminating 0.
    char name[16] = "garbage";
    uint32_t length = 0;
    unsigned char type = 0;
    void* value = nullptr;
    ASSERT_EQ(SdsGetBufferEntries(name, buffer.get(), &length, &type, &value, &cursor), SDS_RC_SUCCESS);
    EXPECT_STREQ(name, e.name);
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(length, e.length);
    EXPECT_NE(value, nullptr);
  }
  char name[16];
  uint32_t length = 0;
  void* at_end = cursor;
  EXPECT_EQ(SdsGetBufferEntries(name, buffer.get(), &length, nullptr, nullptr, &cursor),
            SDS_RC_END_OF_BUFFER);
  EXPECT_EQ(cursor, at_end);
  EXPECT_EQ(static_cast<unsigned char*>(cursor), static_cast<unsigned char*>(buffer.get()) + buffer.size() - 4);
}

// name, buffer, length and cursor are required, while type and value may be null. A refused call
// leaves the cursor as it was.
TEST(SdsGetBufferEntries, RequiredPointers) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("A", 1)});
  char name[8];
  uint32_t length = 0;
  void* cursor = nullptr;
  EXPECT_EQ(SdsGetBufferEntries(nullptr, buffer.get(), &length, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferEntries(name, nullptr, &length, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferEntries(name, buffer.get(), nullptr, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferEntries(name, buffer.get(), &length, nullptr, nullptr, nullptr), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(cursor, nullptr);
}

// These starts lie inside the header, at or past the end of the buffer, or in another array. Each
// is answered with SDS_RC_DAMAGED, and the cursor is left alone.
TEST(SdsGetBufferEntries, CursorOutsideTheEntriesIsRefused) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("A", 1)});
  auto* raw = static_cast<unsigned char*>(buffer.get());
  unsigned char elsewhere[64] = {};
  void* cursors[] = {raw + 4, raw + buffer.size(), raw + buffer.size() + 100, elsewhere};
  for (void* start : cursors) {
    char name[8];
    uint32_t length = 0;
    void* cursor = start;
    EXPECT_EQ(SdsGetBufferEntries(name, buffer.get(), &length, nullptr, nullptr, &cursor), SDS_RC_DAMAGED);
    EXPECT_EQ(cursor, start);
  }
}

// "LONGNAME" needs 9 bytes with its 0, so a name size of 8 is too small. The call fails before
// converting the entry or moving the cursor, and a size of 9 succeeds.
TEST(SdsGetBufferEntriesN, NameThatDoesNotFitLeavesEntryAndCursorAlone) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("LONGNAME", 9)});
  const std::vector<unsigned char> before = buffer.bytes();
  char name[9];
  uint32_t length = 0;
  void* cursor = nullptr;
  EXPECT_EQ(SdsGetBufferEntriesN(name, 8, buffer.get(), &length, nullptr, nullptr, &cursor),
            SDS_RC_NAME_TOO_LONG);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(buffer.bytes(), before);
  void* value = nullptr;
  EXPECT_EQ(SdsGetBufferEntriesN(name, 9, buffer.get(), &length, nullptr, &value, &cursor),
            SDS_RC_SUCCESS);
  EXPECT_STREQ(name, "LONGNAME");
  EXPECT_EQ(host_long(value), 9u);
}

// Searching by name with a cursor resumes after the last match, so it finds "X" and "x" but not
// "Y" or "Z". When nothing more matches it answers SDS_RC_NOT_FOUND, not SDS_RC_END_OF_BUFFER.
TEST(SdsGetNamedBufferEntries, YieldsEveryEntryOfANameInOrderThenNotFound) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("X", 1), sdstest::long_value("Y", 2),
                                    sdstest::long_value("x", 3), sdstest::long_value("Z", 4)});
  void* cursor = nullptr;
  std::vector<uint32_t> found;
  uint32_t length = 0;
  unsigned char type = 0;
  void* value = nullptr;
  unsigned rc;
  while ((rc = SdsGetNamedBufferEntries("X", buffer.get(), &length, &type, &value, &cursor)) ==
         SDS_RC_SUCCESS) {
    EXPECT_EQ(type, SDS_TYPE_LONG);
    EXPECT_EQ(length, 4u);
    found.push_back(host_long(value));
    // Stops a search that kept returning the same entry.
    ASSERT_LT(found.size(), 3u);
  }
  EXPECT_EQ(rc, SDS_RC_NOT_FOUND);
  EXPECT_EQ(found, (std::vector<uint32_t>{1, 3}));
  // The same entries read again by name keep their host values.
  ASSERT_EQ(SdsGetBufferEntry("x", buffer.get(), &length, &value), SDS_RC_SUCCESS);
  EXPECT_EQ(host_long(value), 1u);
}

// The same four pointers are required as for a walk.
TEST(SdsGetNamedBufferEntries, RequiredPointers) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("A", 1)});
  uint32_t length = 0;
  void* cursor = nullptr;
  EXPECT_EQ(SdsGetNamedBufferEntries(nullptr, buffer.get(), &length, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetNamedBufferEntries("A", nullptr, &length, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetNamedBufferEntries("A", buffer.get(), nullptr, nullptr, nullptr, &cursor), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetNamedBufferEntries("A", buffer.get(), &length, nullptr, nullptr, nullptr), SDS_RC_NULL_ARGUMENT);
}

// 33 is the 16 header bytes, plus 13 for the "ID" long entry (6 + 3 + 4), plus the 4-byte
// terminator. A null version pointer is allowed, but a null size pointer is not.
TEST(SdsHeaderQueries, SizeAndVersion) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("ID", 5)});
  uint32_t size = 0;
  uint32_t version = 0;
  EXPECT_EQ(SdsHowBigIsBuffer(&size, buffer.get()), SDS_RC_SUCCESS);
  EXPECT_EQ(size, 33u);
  EXPECT_EQ(SdsGetBufferVersion(&version, buffer.get()), SDS_RC_SUCCESS);
  EXPECT_EQ(version, SDS_VERSION);
  EXPECT_EQ(SdsGetBufferVersion(nullptr, buffer.get()), SDS_RC_SUCCESS);
  EXPECT_EQ(SdsHowBigIsBuffer(nullptr, buffer.get()), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsHowBigIsBuffer(&size, nullptr), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsGetBufferVersion(&version, nullptr), SDS_RC_NULL_ARGUMENT);

  auto* raw = static_cast<unsigned char*>(buffer.get());
  raw[9] = 0x2B;  // another version: still reported, with 9
  EXPECT_EQ(SdsGetBufferVersion(&version, buffer.get()), SDS_RC_BAD_VERSION);
  // The version word is bytes 8 to 11 read most significant first, so the changed byte 9 shows up
  // as the second byte of the reported value.
  EXPECT_EQ(version, 0x0F2B0C0Eu);
  EXPECT_EQ(SdsHowBigIsBuffer(&size, buffer.get()), SDS_RC_BAD_VERSION);
  raw[9] = 0x1A;
  // Byte 7 belongs to the eye-catcher. Breaking it gives SDS_RC_NOT_SDS from both queries and
  // leaves size at the 1 it was set to.
  raw[7] = 0;
  size = 1;
  EXPECT_EQ(SdsHowBigIsBuffer(&size, buffer.get()), SDS_RC_NOT_SDS);
  EXPECT_EQ(SdsGetBufferVersion(&version, buffer.get()), SDS_RC_NOT_SDS);
  EXPECT_EQ(size, 1u);
  raw[7] = 0x13;
}

// Each getter finds its name without case and answers SDS_RC_WRONG_TYPE for an entry of another
// type. On every failure its output keeps the 1 placed there beforehand.
TEST(SdsTypedGetters, GiveTheValueOnlyForTheirOwnType) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("L", 0xCAFEF00D), sdstest::short_value("S", 0xBEEF),
                                    sdstest::text_value("T", "abcd")});
  uint32_t l = 0;
  uint16_t s = 0;
  EXPECT_EQ(qx::sds::SdsGetNamedLong("l", buffer.get(), &l), SDS_RC_SUCCESS);
  EXPECT_EQ(l, 0xCAFEF00Du);
  EXPECT_EQ(qx::sds::SdsGetNamedShort("s", buffer.get(), &s), SDS_RC_SUCCESS);
  EXPECT_EQ(s, 0xBEEFu);
  l = 1;
  s = 1;
  EXPECT_EQ(qx::sds::SdsGetNamedLong("S", buffer.get(), &l), SDS_RC_WRONG_TYPE);
  EXPECT_EQ(qx::sds::SdsGetNamedLong("T", buffer.get(), &l), SDS_RC_WRONG_TYPE);
  EXPECT_EQ(qx::sds::SdsGetNamedShort("L", buffer.get(), &s), SDS_RC_WRONG_TYPE);
  EXPECT_EQ(qx::sds::SdsGetNamedShort("none", buffer.get(), &s), SDS_RC_NOT_FOUND);
  EXPECT_EQ(qx::sds::SdsGetNamedLong("L", nullptr, &l), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(l, 1u);
  EXPECT_EQ(s, 1u);
}

}  // namespace

namespace {

// Reads every entry with a full walk; values as host integers or text.
std::vector<std::string> walk_values(void* buffer) {
  std::vector<std::string> seen;
  void* cursor = nullptr;
  char name[32];
  uint32_t length = 0;
  unsigned char type = 0;
  void* value = nullptr;
  // Integers are read in host order whatever form they were stored in. Any other value is taken as
  // its length in bytes, which for text leaves out the 0 byte.
  while (SdsGetBufferEntries(name, buffer, &length, &type, &value, &cursor) == SDS_RC_SUCCESS) {
    std::string shown = std::string(name) + "=";
    if (type == SDS_TYPE_LONG) shown += std::to_string(host_long(value));
    else if (type == SDS_TYPE_SHORT) shown += std::to_string(host_short(value));
    else shown += std::string(static_cast<char*>(value), length);
    seen.push_back(shown);
  }
  return seen;
}

// The first walk converts the entries in place, and the second must read the same numbers, so
// converted entries are not swapped again.
TEST(SdsReading, ASecondWalkSeesTheSameValues) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("L", 70000), sdstest::short_value("S", 513),
                                    sdstest::text_value("T", "txt")});
  const std::vector<std::string> expected = {"L=70000", "S=513", "T=txt"};
  EXPECT_EQ(walk_values(buffer.get()), expected);
  EXPECT_EQ(walk_values(buffer.get()), expected);
}

// Converted entries keep their length words in host form, and appending and merging must still
// parse them. The merged buffer holds the first buffer's entries, including the appended S,
// followed by the second buffer's.
TEST(SdsReading, ABufferAlreadyReadCanStillBeGrownMergedAndRead) {
  OwnedBuffer read = make_buffer({sdstest::long_value("L", 70000), sdstest::text_value("T", "txt")});
  ASSERT_EQ(walk_values(read.get()).size(), 2u);  // entries now in host form
  const uint16_t s = 9;
  ASSERT_EQ(SdsAppendBufferEntry("S", 2, &s, SDS_TYPE_SHORT, read.address(), read.size_address()),
            SDS_RC_SUCCESS);
  OwnedBuffer fresh = make_buffer({sdstest::long_value("M", 5)});
  OwnedBuffer merged;
  // merged starts empty and receives the new buffer and its size.
  ASSERT_EQ(SdsMergeBuffers(read.get(), fresh.get(), merged.size_address(), merged.address()),
            SDS_RC_SUCCESS);
  EXPECT_EQ(walk_values(merged.get()), (std::vector<std::string>{"L=70000", "T=txt", "S=9", "M=5"}));
}

}  // namespace
