/*
 * Validates an SDS buffer's fixed header. check_identity tests only the eye-catcher and version,
 * and check_header adds the total-length word, storing it only on success.
 */
#include "sds/buffer_format.h"

#include <cstring>

#include "common/bytes.h"

namespace qx::sds {

unsigned check_identity(const unsigned char* buffer, size_t capacity) noexcept {
  if (capacity < sizeof kEyeCatcher || std::memcmp(buffer, kEyeCatcher, sizeof kEyeCatcher) != 0) {
    return kNotSds;
  }
  if (capacity < kVersionOffset + 4) return kDamaged;
  return load_be32(buffer + kVersionOffset) == kVersion ? kOk : kBadVersion;
}

unsigned check_header(const unsigned char* buffer, size_t capacity, uint32_t& total) noexcept {
  if (unsigned rc = check_identity(buffer, capacity); rc != kOk) return rc;
  if (capacity < kHeaderSize) return kDamaged;
  uint32_t t = load_be32(buffer + kTotalOffset);
  // A total below 20 bytes cannot hold even a header and terminator, and one above the capacity
  // would lead readers past the caller's bytes.
  if (t < kEmptySize || t > capacity) return kDamaged;
  total = t;
  return kOk;
}

}  // namespace qx::sds
