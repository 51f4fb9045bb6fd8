// Packed decimal values read as decimal texts: digits two to a byte, high
// half first, the sign in the low half of the last byte (0xB and 0xD minus;
// 0xA, 0xC, 0xE and 0xF plus). An even precision leaves the first half byte
// unused, so a value of any precision fills precision / 2 + 1 bytes.
#pragma once

#include <cstddef>
#include <span>

namespace qx::packed {

// Bytes that hold `precision` digits and the sign.
constexpr size_t bytes_for(unsigned precision) noexcept { return precision / 2 + 1; }

// Characters of the longest text, without its NUL: sign, digits, point.
constexpr size_t text_room(unsigned precision) noexcept { return precision + 2; }

// Writes the value ("-123.45"; ".5" when every digit is a fraction digit)
// and a NUL into `out`. False, with an empty text where `out` has room, when
// `data` is shorter than bytes_for(precision), `out` shorter than
// text_room(precision) + 1, the precision 0, the scale above the precision,
// a digit above 9 or the sign not a sign.
bool to_text(std::span<const unsigned char> data, unsigned precision, unsigned scale,
             std::span<char> out) noexcept;

}  // namespace qx::packed
