// The packed-decimal reader on arbitrary bytes of any length: the first two
// bytes give precision and scale, the third how much output room to offer,
// the rest is the value. A text of exactly `precision` digits, at most one
// point and a leading minus, within the room; or a refusal with an empty text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/ascii.h"
#include "common/packed_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  unsigned precision = data[0], scale = data[1];
  size_t room = qx::packed::text_room(precision) + 1;
  if (data[2] & 1) room -= std::min<size_t>(data[2] >> 1, room);  // sometimes too little
  std::vector<unsigned char> value(data + 3, data + size);  // its own block: ASan sees overreads
  std::vector<char> out(room + 8, '#');
  bool ok = qx::packed::to_text(value, precision, scale, std::span<char>(out.data(), room));
  for (size_t i = room; i < out.size(); ++i) {
    if (out[i] != '#') std::abort();
  }
  if (room == 0) {
    if (ok) std::abort();
    return 0;
  }
  size_t len = strnlen(out.data(), room);
  if (len == room) std::abort();
  if (!ok) {
    if (len != 0) std::abort();
    return 0;
  }
  size_t points = 0, digits = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = out[i];
    if (c == '.') ++points;
    else if (qx::ascii::is_digit(c)) ++digits;
    else if (!(c == '-' && i == 0)) std::abort();
  }
  if (digits != precision || points != (scale ? 1u : 0u)) std::abort();
  return 0;
}
