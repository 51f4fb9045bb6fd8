// Buffers from elsewhere that break the layout: every reader answers
// SDS_RC_DAMAGED instead of reading past the total or walking forever.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/sds.h"
#include "sds/buffer_ops.h"
#include "sds_fixture.h"

using sdstest::raw_buffer;
using sdstest::raw_entry;

namespace {

using Bytes = std::vector<unsigned char>;

// Joins the byte runs in order; the cases use it to place one entry's bytes directly after
// another's inside one buffer.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A whole 32-bit integer entry: the 6 header bytes, the 2-byte name "A" with its NUL and 4 value
// bytes make the 12 its length word claims. Its value reads as 1 in host order.
const Bytes kGoodEntry = raw_entry(12, SDS_TYPE_LONG, std::string("A\0", 2), {0, 0, 0, 1});

// One buffer and what each reader must answer: walk_ends_with is the code that stops a
// SdsGetBufferEntries loop, and search_gives is the code from both name searches.
struct DamageCase {
  const char* label;
  Bytes buffer;
  unsigned walk_ends_with;   // the code after the last good entry of a walk
  unsigned search_gives;     // by name, for a name that is not there
};

// Each damaged case writes a length word, the first argument of raw_entry, that disagrees with the
// bytes after it, or it leaves bytes that cannot form an entry. For example, "32-bit integer of
// two bytes" claims 10 = 6 + 2 + 2, which fits the buffer, but a long needs 4 value bytes. "entry
// running into the terminator" claims 12 while only 10 bytes follow, so it would swallow half of
// the terminator word.
std::vector<DamageCase> damage_cases() {
  const std::string n("N\0", 2);
  const auto w = [](Bytes entries) { return raw_buffer(entries); };
  return {
      {"total below the empty size", raw_buffer({}, 19), SDS_RC_DAMAGED, SDS_RC_DAMAGED},
      {"zero length word before the end", w(concat({{0, 0, 0, 0}, kGoodEntry})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"entry shorter than its header", w(raw_entry(5, 0x77, "", {0, 0, 0})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"entry running past the total", w(raw_entry(200, 0x77, n, {1, 2})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"entry running into the terminator", w(raw_entry(12, 0x77, n, {1, 2})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"length word at the very end", w(concat({{0, 0}})), SDS_RC_DAMAGED, SDS_RC_DAMAGED},
      {"name without its NUL inside the entry", w(raw_entry(10, 0x77, "ABCD", {})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"32-bit integer of two bytes", w(raw_entry(10, SDS_TYPE_LONG, n, {0, 1})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"16-bit integer of one byte", w(raw_entry(9, SDS_TYPE_SHORT, n, {1})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"text without its 0 byte", w(raw_entry(11, SDS_TYPE_TEXT, n, {'a', 'b', 'c'})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"text with no room for its 0 byte", w(raw_entry(8, SDS_TYPE_TEXT, n, {})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      {"good entry, then a damaged one", w(concat({kGoodEntry, raw_entry(3, 0x77, "", {0})})),
       SDS_RC_DAMAGED, SDS_RC_DAMAGED},
      {"good entry, then a length of 1", w(concat({kGoodEntry, {0, 0, 0, 1}})), SDS_RC_DAMAGED,
       SDS_RC_DAMAGED},
      // Not damage: an empty name and an opaque value of no bytes still make
      // a whole entry.
      {"empty name, no value", w(raw_entry(7, 0x77, std::string("\0", 1), {})), SDS_RC_END_OF_BUFFER,
       SDS_RC_NOT_FOUND},
  };
}

TEST(SdsDamagedBuffer, EveryReaderRefusesIt) {
  for (const auto& c : damage_cases()) {
    SCOPED_TRACE(c.label);
    // Reading converts entries in place and marks them. Each reader therefore gets its own copy of
    // the untouched bytes.
    Bytes walked = c.buffer;
    Bytes searched = c.buffer;
    Bytes named = c.buffer;
    // The last word is the terminator of raw_buffer; these cases put their
    // damage before it, so a reader that overran would trip ASan here.
    unsigned rc;
    int steps = 0;
    void* cursor = nullptr;
    // As long as the whole buffer, so no name in it can overflow this output.
    std::vector<char> name(walked.size());
    uint32_t length = 0;
    while ((rc = SdsGetBufferEntries(name.data(), walked.data(), &length, nullptr, nullptr,
                                     &cursor)) == SDS_RC_SUCCESS) {
      // A walk that never advanced would fail here instead of hanging.
      ASSERT_LT(++steps, 10);
    }
    EXPECT_EQ(rc, c.walk_ends_with);

    void* value = nullptr;
    // The name is absent, so each search must cross every entry up to the damage and answer with
    // the case's code.
    EXPECT_EQ(SdsGetBufferEntry("NOPE", searched.data(), &length, &value), c.search_gives);
    cursor = nullptr;
    EXPECT_EQ(SdsGetNamedBufferEntries("NOPE", named.data(), &length, nullptr, &value, &cursor),
              c.search_gives);
  }
}

Bytes buffer_bytes(const std::vector<Bytes>& entries) {
  Bytes all;
  for (const auto& e : entries) all.insert(all.end(), e.begin(), e.end());
  return raw_buffer(all);
}

// The search stops at "A", which matches "a" without case, and never reaches the damaged entry
// behind it; 4 is the long's size.
TEST(SdsDamagedBuffer, ReaderStopsAtTheMatchBeforeLaterDamage) {
  Bytes b = buffer_bytes({kGoodEntry, raw_entry(3, 0x77, "", {0})});
  uint32_t length = 0;
  void* value = nullptr;
  EXPECT_EQ(SdsGetBufferEntry("a", b.data(), &length, &value), SDS_RC_SUCCESS);
  EXPECT_EQ(length, 4u);
}

// These readers also take the count of bytes held. Here held is 16 + 12 + 4 = 32. A total claiming
// more than the capacity is damage, while a capacity too small for the eye-catcher means the bytes
// are not an SDS buffer at all.
TEST(SdsDamagedBuffer, TotalBeyondTheBytesHeldIsRefusedWhenTheCapacityIsKnown) {
  Bytes b = buffer_bytes({kGoodEntry});
  const size_t held = b.size();
  struct Case {
    const char* label;
    size_t capacity;
    unsigned expected;
  } cases[] = {
      {"all bytes", held, SDS_RC_SUCCESS},
      {"one byte short", held - 1, SDS_RC_DAMAGED},
      {"header only", 16, SDS_RC_DAMAGED},
      {"cut in the total", 14, SDS_RC_DAMAGED},
      {"cut in the version", 10, SDS_RC_DAMAGED},
      {"cut in the eye-catcher", 5, SDS_RC_NOT_SDS},
      {"nothing", 0, SDS_RC_NOT_SDS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // An exact-size copy, with shrink_to_fit asking to drop spare room, so that a read past the
    // capacity leaves the heap block and ASan reports it.
    Bytes copy(b.begin(), b.begin() + c.capacity);
    copy.shrink_to_fit();
    uint32_t size = 0;
    // An empty vector may give a null data pointer. Passing b.data() with capacity 0 keeps the
    // null-argument check out of the way, so the answer must come from the capacity.
    EXPECT_EQ(qx::sds::how_big(&size, copy.data() ? copy.data() : b.data(), c.capacity), c.expected);
    uint32_t length = 0;
    void* value = nullptr;
    void* cursor = nullptr;
    char name[8];
    unsigned char* p = copy.empty() ? b.data() : copy.data();
    EXPECT_EQ(qx::sds::get_entry("A", p, c.capacity, &length, &value), c.expected);
    EXPECT_EQ(qx::sds::get_entries(name, sizeof name, p, c.capacity, &length, nullptr, &value, &cursor),
              c.expected);
    cursor = nullptr;
    EXPECT_EQ(qx::sds::get_named_entries("A", p, c.capacity, &length, nullptr, &value, &cursor),
              c.expected);
  }
}

TEST(SdsDamagedBuffer, HostFormLengthIsReadAsHostFormWhenFlagged) {
  // An entry passed on after it was read carries its length in host order.
  Bytes b = buffer_bytes({kGoodEntry});
  uint32_t length = 0;
  // Asking for the length alone already converts this entry's header to host form and sets its
  // flag.
  ASSERT_EQ(SdsGetBufferEntry("A", b.data(), &length, nullptr), SDS_RC_SUCCESS);
  Bytes again = b;
  void* value = nullptr;
  // The second read meets the host-form length and its flag, and must not swap the length again.
  EXPECT_EQ(SdsGetBufferEntry("A", again.data(), &length, &value), SDS_RC_SUCCESS);
  uint32_t v;
  std::memcpy(&v, value, 4);
  EXPECT_EQ(v, 1u);
  // A flag claiming host form over a network-form length no longer fits.
  Bytes lying = buffer_bytes({kGoodEntry});
  // Byte 5 of the first entry, which starts at offset 16, holds the flags. The length bytes 00 00
  // 00 0C, read in host order on an LSB-first host, give 0x0C000000, far beyond the 32-byte total.
  lying[16 + 5] = SDS_FLAG_HEADER_HOST;
  EXPECT_EQ(SdsGetBufferEntry("A", lying.data(), &length, &value), SDS_RC_DAMAGED);
}

}  // namespace
