// The byte layout of an SDS buffer and its entries, and the header check that
// every reader and joiner of a buffer starts with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::sds {

inline constexpr unsigned char kEyeCatcher[8] = {0x02, 0x25, 0x0D, 0x1D, 0x11, 0x71, 0x03, 0x13};
inline constexpr uint32_t kVersion = 0x0F1A0C0E;
inline constexpr size_t kVersionOffset = 8;
inline constexpr size_t kTotalOffset = 12;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kTerminatorSize = 4;
inline constexpr uint32_t kEmptySize = kHeaderSize + kTerminatorSize;

// Entry: length word, type, flags, name with its NUL, value (+ a 0 byte for text).
inline constexpr size_t kEntryTypeOffset = 4;
inline constexpr size_t kEntryFlagsOffset = 5;
inline constexpr size_t kEntryNameOffset = 6;

inline constexpr unsigned char kTypeShort = 0x10;
inline constexpr unsigned char kTypeLong = 0x20;
inline constexpr unsigned char kTypeText = 0x40;
inline constexpr unsigned char kFlagHeaderHost = 0x01;
inline constexpr unsigned char kFlagValueHost = 0x02;

// Result codes (the public header spells them SDS_RC_*).
enum Rc : unsigned {
  kOk = 0,
  kNotFound = 1,
  kNoMemory = 2,
  kEmptyName = 4,
  kNullList = 5,
  kNullArgument = 6,
  kZeroLength = 7,
  kNotSds = 8,
  kBadVersion = 9,
  kEndOfBuffer = 10,
  kWrongType = 11,
  kDamaged = 12,
  kNameTooLong = 13,
};

// The capacity to assume when a caller hands over only a pointer: the
// header's total length is then all there is to go by.
inline constexpr size_t kUnknownCapacity = SIZE_MAX;

// Checks eye-catcher, version and total length of the `capacity` bytes at
// `buffer` and stores the total. The total must be at least 20 and no more
// than the capacity. Gives kOk, kNotSds, kBadVersion or kDamaged (a buffer
// too short for its header also counts as damaged once its eye-catcher has
// been seen).
unsigned check_header(const unsigned char* buffer, size_t capacity, uint32_t& total) noexcept;

// Only the eye-catcher and version (kOk, kNotSds, kBadVersion).
unsigned check_identity(const unsigned char* buffer, size_t capacity) noexcept;

}  // namespace qx::sds
