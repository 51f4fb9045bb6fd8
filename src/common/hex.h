// Hexadecimal digits: the one table every hex writer uses (capitals, as the
// trace dumps, binary literals and stored install types have always written
// them) and the reader of hex digit pairs.
#pragma once

#include <string>
#include <string_view>

#include "common/ascii.h"

namespace qx::hex {

inline constexpr char kDigits[] = "0123456789ABCDEF";

constexpr char high_digit(unsigned char byte) noexcept { return kDigits[byte >> 4]; }
constexpr char low_digit(unsigned char byte) noexcept { return kDigits[byte & 0x0F]; }

// Appends the two digits of `byte`.
inline void append_byte(std::string& out, unsigned char byte) {
  out += high_digit(byte);
  out += low_digit(byte);
}

// The value of a hex digit, either case, or -1.
constexpr int digit_value(char c) noexcept {
  int v = qx::ascii::digit_value(c);
  return v < 16 ? v : -1;
}

// Appends the bytes of `digits` (an even count of hex digits) to `out`;
// false, with `out` partly written, at an odd count or a non-digit.
inline bool decode(std::string_view digits, std::string& out) {
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = digit_value(digits[i]);
    int lo = digit_value(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace qx::hex
