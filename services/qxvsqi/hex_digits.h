// Hexadecimal digit pairs to bytes, as binary literals and PostgreSQL's
// bytea output write them.
#pragma once

#include <string>
#include <string_view>

#include "common/ascii.h"

namespace qxvsqi {

// Appends the bytes of `digits` (an even count of hex digits) to `out`;
// false, with `out` partly written, at an odd count or a non-digit.
inline bool decode_hex(std::string_view digits, std::string& out) {
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = qx::ascii::digit_value(digits[i]);
    int lo = qx::ascii::digit_value(digits[i + 1]);
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace qxvsqi
