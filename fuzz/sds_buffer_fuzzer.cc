// Arbitrary bytes as an SDS buffer from elsewhere: size it, walk it, search it
// by name, first through the readers that know the bytes held, then, when
// the header's total fits those bytes, through the exported entry points.
// Every value handed out must lie inside the buffer and every text must end
// in its 0 byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/sds.h"
#include "sds/buffer_ops.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_value(const unsigned char* buffer, uint32_t total, const void* value,
                 uint32_t length, unsigned char type) {
  auto* v = static_cast<const unsigned char*>(value);
  check(v >= buffer + 16 && v <= buffer + total);
  check(length <= static_cast<size_t>(buffer + total - v));
  if (type == SDS_TYPE_TEXT) check(v[length] == 0);
}

// Walks with the capacity-aware readers; returns the names seen.
std::vector<std::string> walk_known(std::vector<unsigned char> bytes) {
  std::vector<std::string> names;
  uint32_t total = 0;
  unsigned rc = qx::sds::how_big(&total, bytes.data(), bytes.size());
  if (rc != SDS_RC_SUCCESS) return names;
  check(total >= 20 && total <= bytes.size());
  std::vector<char> name(64);
  void* cursor = nullptr;
  for (int steps = 0;; ++steps) {
    check(steps <= static_cast<int>(total / 7));  // each entry is at least 7 bytes
    uint32_t length = 0;
    unsigned char type = 0;
    void* value = nullptr;
    rc = qx::sds::get_entries(name.data(), name.size(), bytes.data(), bytes.size(), &length, &type,
                              &value, &cursor);
    if (rc == SDS_RC_NAME_TOO_LONG) {
      name.resize(total);
      continue;
    }
    if (rc != SDS_RC_SUCCESS) {
      check(rc == SDS_RC_END_OF_BUFFER || rc == SDS_RC_DAMAGED);
      break;
    }
    check_value(bytes.data(), total, value, length, type);
    names.emplace_back(name.data());
  }
  return names;
}

void search_known(std::vector<unsigned char> bytes, const std::string& name) {
  uint32_t length = 0;
  void* value = nullptr;
  unsigned char type = 0;
  void* cursor = nullptr;
  std::vector<unsigned char> named = bytes;
  while (qx::sds::get_named_entries(name.c_str(), named.data(), named.size(), &length, &type,
                                    &value, &cursor) == SDS_RC_SUCCESS) {
    check_value(named.data(), static_cast<uint32_t>(named.size()), value, length, type);
  }
  qx::sds::get_entry(name.c_str(), bytes.data(), bytes.size(), &length, nullptr);
  if (qx::sds::get_entry(name.c_str(), bytes.data(), bytes.size(), &length, &value) ==
      SDS_RC_SUCCESS) {
    check(static_cast<unsigned char*>(value) + length <= bytes.data() + bytes.size());
  }
}

// The exported entry points, once the caller has made sure the total fits.
void through_exports(const std::vector<unsigned char>& held, const std::vector<std::string>& names) {
  std::vector<unsigned char> bytes = held;
  uint32_t total = 0;
  if (SdsHowBigIsBuffer(&total, bytes.data()) != SDS_RC_SUCCESS) return;
  std::vector<char> name(total);
  void* cursor = nullptr;
  uint32_t length = 0;
  unsigned char type = 0;
  void* value = nullptr;
  while (SdsGetBufferEntries(name.data(), bytes.data(), &length, &type, &value, &cursor) ==
         SDS_RC_SUCCESS) {
    check_value(bytes.data(), total, value, length, type);
  }
  std::vector<unsigned char> fresh = held;
  for (const auto& n : names) {
    cursor = nullptr;
    while (SdsGetNamedBufferEntries(n.c_str(), fresh.data(), &length, &type, &value, &cursor) ==
           SDS_RC_SUCCESS) {
      check_value(fresh.data(), total, value, length, type);
    }
    if (SdsGetBufferEntry(n.c_str(), fresh.data(), &length, &value) == SDS_RC_SUCCESS) {
      check(static_cast<unsigned char*>(value) + length <= fresh.data() + total);
    }
  }
  SdsGetBufferEntry("", fresh.data(), &length, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  std::vector<std::string> names = walk_known(bytes);
  if (names.size() > 4) names.resize(4);
  search_known(bytes, names.empty() ? std::string("ID") : names.front());
  uint32_t total = 0;
  if (qx::sds::how_big(&total, bytes.data(), bytes.size()) == SDS_RC_SUCCESS) {
    through_exports(bytes, names);
  }
  return 0;
}
