// Copies of a few bytes (names, integer and short text values) without a
// call into the C library: entries are built and packed a field at a time,
// and those calls would cost more than the copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qx::sds {

inline void copy_small(unsigned char* to, const void* from, size_t n) noexcept {
  const auto* src = static_cast<const unsigned char*>(from);
  if (n >= 8 && n <= 16) {  // two overlapping words
    uint64_t head, tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = src[i];
  } else {
    std::memcpy(to, src, n);
  }
}

}  // namespace qx::sds
