// Packed decimals made from number texts the engines hand the link: the
// first byte picks precision and scale, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "packed_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int precision = (data[0] % 64) | 1;
  int scale = (data[0] >> 6) % (precision + 1);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  unsigned char packed[128];
  if (qxvsqi::pack_decimal(text, precision, scale, packed) != qxvsqi::DecimalStatus::kOk) return 0;
  std::string back = qxvsqi::unpack_decimal(packed, precision, scale);
  unsigned char again[128];
  if (back.empty() || qxvsqi::pack_decimal(back, precision, scale, again) != qxvsqi::DecimalStatus::kOk) std::abort();
  std::string twice = qxvsqi::unpack_decimal(again, precision, scale);
  if (twice != back) std::abort();
  return 0;
}
