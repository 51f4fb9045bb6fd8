#include "db/packed_text.h"

namespace qx::db {

bool packed_to_text(const RVMDB_DECDESC& desc, char* out) {
  out[0] = '\0';
  unsigned precision = desc.precision, scale = desc.scale;
  if (precision == 0 || scale > precision || !desc.data_p) return false;
  const unsigned char* data = desc.data_p;
  size_t bytes = packed_bytes(precision);
  unsigned sign = data[bytes - 1] & 0x0F;
  bool negative = sign == 0xB || sign == 0xD;
  if (!negative && sign < 0xA) return false;
  // Half bytes in order, high half first; the digits are the last
  // `precision` before the sign.
  size_t first = 2 * bytes - 1 - precision;
  char* p = out;
  if (negative) *p++ = '-';
  for (size_t i = 0; i < precision; ++i) {
    if (i == precision - scale && scale != 0) *p++ = '.';
    size_t half = first + i;
    unsigned digit = half % 2 == 0 ? data[half / 2] >> 4 : data[half / 2] & 0x0F;
    if (digit > 9) {
      out[0] = '\0';
      return false;
    }
    *p++ = static_cast<char>('0' + digit);
  }
  *p = '\0';
  return true;
}

}  // namespace qx::db
