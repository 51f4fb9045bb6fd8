// SdsGetBufferEntry searches short names sixteen bytes at a time. Over random
// buffers, whole and damaged, and random names it must answer exactly as a
// walk with SdsGetNamedBufferEntries from the first entry does: the same
// result, the same entry, and the same bytes left in the buffer (headers
// converted on the way, the value of the match).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qx/sds.h"
#include "sds_fixture.h"

using sdstest::raw_buffer;
using sdstest::raw_entry;

namespace {

using Bytes = std::vector<unsigned char>;

std::string random_name(std::mt19937& random) {
  static const char letters[] = "aAbBzZ09_-@[`{\xC1\xE1";
  std::string name;
  size_t length = random() % 4 == 0 ? 12 + random() % 10 : random() % 9;  // around 16 too
  for (size_t i = 0; i < length; ++i) name += letters[random() % (sizeof letters - 1)];
  return name;
}

Bytes random_value(std::mt19937& random, unsigned char type) {
  size_t length = type == SDS_TYPE_SHORT ? 2 : type == SDS_TYPE_LONG ? 4 : random() % 20;
  Bytes value;
  for (size_t i = 0; i < length; ++i) value.push_back(static_cast<unsigned char>('a' + random() % 26));
  if (type == SDS_TYPE_TEXT) value.push_back(0);
  return value;
}

// A buffer of a few entries whose names the searches will look for, then
// perhaps a few bytes changed anywhere after the header.
Bytes random_buffer(std::mt19937& random, std::vector<std::string>& names) {
  const unsigned char types[] = {SDS_TYPE_SHORT, SDS_TYPE_LONG, SDS_TYPE_TEXT, 0x77};
  Bytes entries;
  for (int count = static_cast<int>(random() % 6); count > 0; --count) {
    std::string name = random_name(random);
    names.push_back(name);
    unsigned char type = types[random() % 4];
    Bytes value = random_value(random, type);
    Bytes entry = raw_entry(static_cast<uint32_t>(6 + name.size() + 1 + value.size()), type, name + '\0', value);
    entries.insert(entries.end(), entry.begin(), entry.end());
  }
  Bytes buffer = raw_buffer(entries);
  if (random() % 2) {
    for (int flips = 1 + static_cast<int>(random() % 3); flips > 0 && buffer.size() > 20; --flips) {
      size_t at = 16 + random() % (buffer.size() - 16);
      buffer[at] = static_cast<unsigned char>(random() % 4 == 0 ? 0 : random());
    }
  }
  return buffer;
}

std::string with_case_changed(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (random() % 2 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

TEST(SdsSearchByName, AgreesWithTheNamedWalkOnRandomBuffers) {
  std::mt19937 random(2026);
  for (int round = 0; round < 40000 && !HasFailure(); ++round) {
    std::vector<std::string> names;
    const Bytes original = random_buffer(random, names);
    std::string name = names.empty() || random() % 5 == 0 ? random_name(random)
                                                          : with_case_changed(names[random() % names.size()], random);
    const bool want_value = random() % 4 != 0;
    SCOPED_TRACE("round " + std::to_string(round) + " name '" + name + "'");

    Bytes searched = original;
    uint32_t length = 0xDEAD;
    void* value = nullptr;
    unsigned rc = SdsGetBufferEntry(name.c_str(), searched.data(), &length, want_value ? &value : nullptr);

    Bytes walked = original;
    uint32_t walk_length = 0xDEAD;
    unsigned char type = 0;
    void* walk_value = nullptr;
    void* cursor = nullptr;
    unsigned walk_rc = SdsGetNamedBufferEntries(name.c_str(), walked.data(), &walk_length, &type, &walk_value, &cursor);

    ASSERT_EQ(rc, walk_rc);
    if (rc != SDS_RC_SUCCESS) {
      ASSERT_EQ(searched, walked);
      continue;
    }
    const auto* found = static_cast<unsigned char*>(walk_value);
    if (want_value) {
      ASSERT_EQ(static_cast<unsigned char*>(value) - searched.data(), found - walked.data());
      ASSERT_EQ(length, walk_length);
      ASSERT_EQ(searched, walked);
    } else {
      // Only the length, counting a text's 0 byte; the value stays in network form.
      ASSERT_EQ(length, walk_length + (type == SDS_TYPE_TEXT ? 1 : 0));
    }
  }
}

}  // namespace
