/*
 * Turns a packed decimal field into its decimal text. It checks the room and the sign half byte,
 * then walks the digit half bytes from the first used one, writing a minus, a point before the
 * fraction digits and a closing NUL.
 */
#include "common/packed_decimal.h"

namespace qx::packed {
namespace {

bool is_minus(unsigned sign) { return sign == 0xB || sign == 0xD; }
bool is_sign(unsigned sign) { return sign >= 0xA; }

// The half byte at `index`, counting high halves first.
unsigned half_byte(std::span<const unsigned char> data, size_t index) {
  unsigned char byte = data[index / 2];
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

bool to_text(std::span<const unsigned char> data, unsigned precision, unsigned scale,
             std::span<char> out) noexcept {
  if (!out.empty()) out[0] = '\0';
  if (out.size() < text_room(precision) + 1 || precision == 0 || scale > precision) return false;
  size_t bytes = bytes_for(precision);
  if (data.size() < bytes) return false;
  // The sign is the last half byte; with precision 5 the 3 bytes give it index 5.
  unsigned sign = half_byte(data, 2 * bytes - 1);
  if (!is_sign(sign)) return false;
  // The digits are the `precision` half bytes before the sign.
  size_t first = 2 * bytes - 1 - precision;
  size_t length = 0;
  if (is_minus(sign)) out[length++] = '-';
  for (size_t i = 0; i < precision; ++i) {
    unsigned digit = half_byte(data, first + i);
    if (digit > 9) {
      // A bad digit resets the text to empty, even after a minus or digits were written.
      out[0] = '\0';
      return false;
    }
    // With precision 5 and scale 2 the point goes before digit index 3, as in "-123.45"; a scale
    // equal to the precision puts it before the first digit.
    if (scale != 0 && i == precision - scale) out[length++] = '.';
    out[length++] = static_cast<char>('0' + digit);
  }
  out[length] = '\0';
  return true;
}

}  // namespace qx::packed
