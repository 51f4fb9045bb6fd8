// Building buffers: from lists, by appending, by merging.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/sds.h"
#include "sds_fixture.h"

using sdstest::make_buffer;
using sdstest::OwnedBuffer;

namespace {

using Bytes = std::vector<unsigned char>;

// The buffer is a 16-byte header of eye-catcher, version and total, one 13-byte entry and a 4-byte
// zero terminator: 16 + 13 + 4 = 33.
TEST(SdsCreateBuffer, OneLongEntryGivesTheThirtyThreeBytesOfTheWireFormat) {
  OwnedBuffer buffer = make_buffer({sdstest::long_value("ID", 5)});
  const Bytes expected = {0x02, 0x25, 0x0D, 0x1D, 0x11, 0x71, 0x03, 0x13,  // eye-catcher
                          0x0F, 0x1A, 0x0C, 0x0E,                          // version
                          0x00, 0x00, 0x00, 0x21,                          // total 33
                          0x00, 0x00, 0x00, 0x0D,                          // entry length 13
                          0x20, 0x00,                                      // type, flags
                          0x49, 0x44, 0x00,                                // "ID"
                          0x00, 0x00, 0x00, 0x05,                          // value 5
                          0x00, 0x00, 0x00, 0x00};                         // terminator
  EXPECT_EQ(buffer.size(), 33u);
  EXPECT_EQ(buffer.bytes(), expected);
}

TEST(SdsCreateBuffer, EntriesKeepListOrderAndCarryNetworkFormValues) {
  // The third entry is given as a name, type 0x77 and raw bytes, so its value is stored opaque.
  OwnedBuffer buffer = make_buffer({sdstest::short_value("S", 0x1234), sdstest::text_value("T", "abc"),
                                    {"RAW", 0x77, {0xAA, 0xBB, 0xCC}}});
  // Each entry is a 4-byte length, a type byte, a flags byte, the name with its zero, then the
  // value, and text keeps a trailing zero; the total is 16 + 10 + 12 + 13 + 4 = 55.
  const Bytes expected = {
      0x02, 0x25, 0x0D, 0x1D, 0x11, 0x71, 0x03, 0x13, 0x0F, 0x1A, 0x0C, 0x0E, 0x00, 0x00, 0x00, 0x37,
      0x00, 0x00, 0x00, 0x0A, 0x10, 0x00, 'S', 0x00, 0x12, 0x34,            // 6 + 2 + 2
      0x00, 0x00, 0x00, 0x0C, 0x40, 0x00, 'T', 0x00, 'a', 'b', 'c', 0x00,   // 6 + 2 + 3 + 1
      0x00, 0x00, 0x00, 0x0D, 0x77, 0x00, 'R', 'A', 'W', 0x00, 0xAA, 0xBB, 0xCC,  // opaque, as given
      0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(buffer.size(), expected.size());
  EXPECT_EQ(buffer.bytes(), expected);
}

TEST(SdsCreateBuffer, EmptyListGivesTwentyByteBufferThatWalksToEndAtOnce) {
  OwnedBuffer buffer = make_buffer({});
  // The 20 bytes are the header and the terminator with no entry between them.
  ASSERT_EQ(buffer.size(), 20u);
  char name[64];
  uint32_t length = 0;
  void* cursor = nullptr;
  // The walk returns the end code on its first call.
  EXPECT_EQ(SdsGetBufferEntries(name, buffer.get(), &length, nullptr, nullptr, &cursor),
            SDS_RC_END_OF_BUFFER);
}

TEST(SdsCreateBuffer, ArgumentChecks) {
  SDS_LIST* list = SdsInitList();
  ASSERT_NE(list, nullptr);
  uint32_t size = 0;
  void* buffer = nullptr;
  // The list is checked before the size and buffer pointers, and each failing call leaves the
  // buffer pointer null.
  EXPECT_EQ(SdsCreateBuffer(nullptr, &size, &buffer), SDS_RC_NULL_LIST);
  EXPECT_EQ(SdsCreateBuffer(list, nullptr, &buffer), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsCreateBuffer(list, &size, nullptr), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(buffer, nullptr);
  SdsFreeList(list);
}

TEST(SdsCreateBuffer, LeavesTheListUsableForASecondPacking) {
  SDS_LIST* list = SdsInitList();
  uint32_t v = 7;
  ASSERT_EQ(SdsAddListEntry(list, "A", 4, &v, SDS_TYPE_LONG), SDS_RC_SUCCESS);
  OwnedBuffer one, two;
  ASSERT_EQ(SdsCreateBuffer(list, one.size_address(), one.address()), SDS_RC_SUCCESS);
  // Packing the same list twice gives the same bytes, so packing does not consume the list.
  ASSERT_EQ(SdsCreateBuffer(list, two.size_address(), two.address()), SDS_RC_SUCCESS);
  EXPECT_EQ(one.bytes(), two.bytes());
  EXPECT_EQ(SdsFreeList(list), SDS_RC_SUCCESS);
}

// Each case gives the arguments for both the list call and the append call, and the code both must
// return.
struct EntryArgumentCase {
  const char* label;
  bool null_list;
  const char* name;
  bool null_data;
  uint32_t length;
  unsigned char type;
  unsigned expected;
};

// Checks run in a fixed order: list, name, empty name, data, length.
const EntryArgumentCase kEntryArgumentCases[] = {
    {"null list beats everything", true, nullptr, true, 0, SDS_TYPE_LONG, SDS_RC_NULL_LIST},
    {"null name", false, nullptr, true, 0, SDS_TYPE_LONG, SDS_RC_NULL_ARGUMENT},
    {"empty name before null data", false, "", true, 0, SDS_TYPE_LONG, SDS_RC_EMPTY_NAME},
    {"null data before zero length", false, "N", true, 0, SDS_TYPE_LONG, SDS_RC_NULL_ARGUMENT},
    {"zero length", false, "N", false, 0, 0x55, SDS_RC_ZERO_LENGTH},
    {"short integer needs two bytes", false, "N", false, 1, SDS_TYPE_SHORT, SDS_RC_ZERO_LENGTH},
    {"long integer needs four bytes", false, "N", false, 3, SDS_TYPE_LONG, SDS_RC_ZERO_LENGTH},
    {"opaque of one byte is fine", false, "N", false, 1, 0x55, SDS_RC_SUCCESS},
    {"long with more than four bytes is fine", false, "N", false, 6, SDS_TYPE_LONG, SDS_RC_SUCCESS},
};

TEST(SdsEntryArguments, ListAndAppendCheckInTheSameOrder) {
  const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : kEntryArgumentCases) {
    SCOPED_TRACE(c.label);
    SDS_LIST* list = SdsInitList();
    EXPECT_EQ(SdsAddListEntry(c.null_list ? nullptr : list, c.name, c.length,
                              c.null_data ? nullptr : data, c.type),
              c.expected);
    // An entry is linked into the list only on success.
    EXPECT_EQ(list->first_p == nullptr, c.expected != SDS_RC_SUCCESS);
    SdsFreeList(list);
    // The append call has no list argument, so the null-list case stops here.
    if (c.null_list) continue;

    OwnedBuffer buffer = make_buffer({});
    // Taken before the append so that a refused append can be shown to leave every byte as it was.
    const Bytes before = buffer.bytes();
    EXPECT_EQ(SdsAppendBufferEntry(c.name, c.length, c.null_data ? nullptr : data, c.type,
                                   buffer.address(), buffer.size_address()),
              c.expected);
    if (c.expected != SDS_RC_SUCCESS) {
      EXPECT_EQ(buffer.bytes(), before);
    }
  }
}

TEST(SdsAddListEntry, CopiesTheCallersData) {
  SDS_LIST* list = SdsInitList();
  char text[] = "abc";
  ASSERT_EQ(SdsAddListEntry(list, "T", 3, text, SDS_TYPE_TEXT), SDS_RC_SUCCESS);
  // The caller's text changes after the add, yet the buffer still holds "abc", so the entry kept
  // its own copy.
  std::strcpy(text, "xyz");
  OwnedBuffer buffer;
  ASSERT_EQ(SdsCreateBuffer(list, buffer.size_address(), buffer.address()), SDS_RC_SUCCESS);
  SdsFreeList(list);
  void* value = nullptr;
  uint32_t length = 0;
  // The entry is found by name, and its value comes back with its length.
  ASSERT_EQ(SdsGetBufferEntry("T", buffer.get(), &length, &value), SDS_RC_SUCCESS);
  EXPECT_EQ(std::string(static_cast<char*>(value), length), "abc");
}

TEST(SdsFreeList, AcceptsNull) { EXPECT_EQ(SdsFreeList(nullptr), SDS_RC_SUCCESS); }

TEST(SdsAppendBufferEntry, GrowsAnEmptyBufferIntoTheSameBytesAsAList) {
  OwnedBuffer appended = make_buffer({});
  uint16_t s = 0x0102;
  uint32_t l = 0x0A0B0C0D;
  // Each append grows the buffer through its address and size pointers.
  ASSERT_EQ(SdsAppendBufferEntry("S", 2, &s, SDS_TYPE_SHORT, appended.address(),
                                 appended.size_address()),
            SDS_RC_SUCCESS);
  ASSERT_EQ(SdsAppendBufferEntry("L", 4, &l, SDS_TYPE_LONG, appended.address(),
                                 appended.size_address()),
            SDS_RC_SUCCESS);
  ASSERT_EQ(SdsAppendBufferEntry("T", 5, "hello", SDS_TYPE_TEXT, appended.address(),
                                 appended.size_address()),
            SDS_RC_SUCCESS);
  OwnedBuffer listed = make_buffer({sdstest::short_value("S", 0x0102),
                                    sdstest::long_value("L", 0x0A0B0C0D),
                                    sdstest::text_value("T", "hello")});
  EXPECT_EQ(appended.size(), listed.size());
  // Appending three entries one by one yields the same bytes as packing them from a list.
  EXPECT_EQ(appended.bytes(), listed.bytes());
  uint32_t total = 0;
  EXPECT_EQ(SdsHowBigIsBuffer(&total, appended.get()), SDS_RC_SUCCESS);
  // The total kept in the header agrees with the size the append calls reported.
  EXPECT_EQ(total, appended.size());
}

TEST(SdsAppendBufferEntry, ForeignOrMissingBufferPassesOnTheSizeCheck) {
  Bytes foreign = sdstest::raw_buffer({});
  // Changing the first byte breaks the eye-catcher, byte 11 lies in the version, and the third
  // buffer carries 12 as its total, below the 20-byte minimum.
  foreign[0] = 0x99;
  Bytes old_version = sdstest::raw_buffer({});
  old_version[11] = 0x0F;
  Bytes short_total = sdstest::raw_buffer({}, 12);
  struct Case {
    const char* label;
    void* buffer;
    unsigned expected;
  } cases[] = {
      {"null buffer", nullptr, SDS_RC_NULL_ARGUMENT},
      {"no eye-catcher", foreign.data(), SDS_RC_NOT_SDS},
      {"wrong version", old_version.data(), SDS_RC_BAD_VERSION},
      {"total below 20", short_total.data(), SDS_RC_DAMAGED},
  };
  uint32_t v = 1;
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    void* buffer = c.buffer;
    // The size starts at 77 so that a refused append can be shown to leave it untouched.
    uint32_t size = 77;
    uint32_t how_big = 0;
    EXPECT_EQ(SdsHowBigIsBuffer(&how_big, buffer), c.expected);
    // The append makes the same checks as SdsHowBigIsBuffer and returns the same code, leaving the
    // buffer pointer and size alone.
    EXPECT_EQ(SdsAppendBufferEntry("A", 4, &v, SDS_TYPE_LONG, &buffer, &size), c.expected);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(size, 77u);
  }
  OwnedBuffer fine = make_buffer({});
  uint32_t size = 0;
  EXPECT_EQ(SdsAppendBufferEntry("A", 4, &v, SDS_TYPE_LONG, nullptr, &size), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsAppendBufferEntry("A", 4, &v, SDS_TYPE_LONG, fine.address(), nullptr),
            SDS_RC_NULL_ARGUMENT);
}

TEST(SdsMergeBuffers, JoinsEntriesAndLeavesTheInputsAlone) {
  OwnedBuffer first = make_buffer({sdstest::long_value("A", 1), sdstest::text_value("B", "two")});
  OwnedBuffer second = make_buffer({sdstest::short_value("C", 3)});
  const Bytes first_before = first.bytes();
  const Bytes second_before = second.bytes();
  OwnedBuffer merged;
  ASSERT_EQ(SdsMergeBuffers(first.get(), second.get(), merged.size_address(), merged.address()),
            SDS_RC_SUCCESS);
  OwnedBuffer expected = make_buffer({sdstest::long_value("A", 1), sdstest::text_value("B", "two"),
                                      sdstest::short_value("C", 3)});
  // One header and one terminator, 20 bytes, are dropped: for these inputs 44 + 30 - 20 = 54.
  EXPECT_EQ(merged.size(), first.size() + second.size() - 20);
  EXPECT_EQ(merged.bytes(), expected.bytes());
  EXPECT_EQ(first.bytes(), first_before);
  EXPECT_EQ(second.bytes(), second_before);
}

TEST(SdsMergeBuffers, EmptyBufferOnEitherSideChangesNothing) {
  OwnedBuffer empty = make_buffer({});
  OwnedBuffer full = make_buffer({sdstest::long_value("A", 1), sdstest::text_value("B", "two")});
  // Both orders are tried, and either way the result equals the non-empty input.
  for (bool empty_first : {true, false}) {
    SCOPED_TRACE(empty_first ? "empty first" : "empty second");
    OwnedBuffer merged;
    ASSERT_EQ(SdsMergeBuffers(empty_first ? empty.get() : full.get(),
                              empty_first ? full.get() : empty.get(), merged.size_address(),
                              merged.address()),
              SDS_RC_SUCCESS);
    EXPECT_EQ(merged.size(), full.size());
    EXPECT_EQ(merged.bytes(), full.bytes());
  }
}

TEST(SdsMergeBuffers, ForeignOrMissingInputsPassOnTheSizeCheck) {
  OwnedBuffer good = make_buffer({});
  Bytes foreign(32, 0x41);
  Bytes old_version = sdstest::raw_buffer({});
  // Byte 8 is the first byte of the version.
  old_version[8] = 0;
  uint32_t size = 5;
  void* out = &size;  // must be overwritten only on success or out of memory
  EXPECT_EQ(SdsMergeBuffers(nullptr, good.get(), &size, &out), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsMergeBuffers(good.get(), nullptr, &size, &out), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsMergeBuffers(foreign.data(), good.get(), &size, &out), SDS_RC_NOT_SDS);
  EXPECT_EQ(SdsMergeBuffers(good.get(), old_version.data(), &size, &out), SDS_RC_BAD_VERSION);
  EXPECT_EQ(SdsMergeBuffers(good.get(), good.get(), nullptr, &out), SDS_RC_NULL_ARGUMENT);
  EXPECT_EQ(SdsMergeBuffers(good.get(), good.get(), &size, nullptr), SDS_RC_NULL_ARGUMENT);
  // None of the refused calls touched the output pointer or the size.
  EXPECT_EQ(out, &size);
  EXPECT_EQ(size, 5u);
}

TEST(SdsFreeBuffer, RefusesNullAndBlocksWithoutTheEyeCatcher) {
  EXPECT_EQ(SdsFreeBuffer(nullptr), SDS_RC_NULL_ARGUMENT);
  Bytes stranger(24, 0);  // on the stack's vector: freeing it would crash under ASan
  // A block of zeros has no eye-catcher and is refused without being freed.
  EXPECT_EQ(SdsFreeBuffer(stranger.data()), SDS_RC_NOT_SDS);
  OwnedBuffer buffer = make_buffer({});
  EXPECT_EQ(SdsFreeBuffer(*buffer.address()), SDS_RC_SUCCESS);
  *buffer.address() = nullptr;
}

}  // namespace
