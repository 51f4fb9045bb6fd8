// Packed decimal as the link hands out 484 columns: digits two per byte,
// high half first, the sign (0xC plus, 0xD minus) in the low half of the
// last byte, precision odd so that (precision + 1) / 2 bytes hold it all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxvsqi {

enum class DecimalStatus { kOk, kOverflow, kNotANumber };

// Writes `text` ("-12.345", "7", ".5", "1.5e+20") rounded half away from
// zero to `scale` digits after the point into (precision + 1) / 2 bytes at
// `out`. precision is odd, 1 to 255; scale at most precision.
DecimalStatus pack_decimal(std::string_view text, int precision, int scale, unsigned char* out);

// Writes `units` (the value times 10^scale, already rounded) the same way;
// precision odd, as always here.
DecimalStatus pack_units(int64_t units, int precision, unsigned char* out);

// The value times 10^scale rounded half away from zero, when a double
// carries it exactly enough (below 2^53); false otherwise.
bool scaled_units(double value, int scale, int64_t& units);

// The packed value as a decimal text ("-12.35"), for tests and diagnostics,
// read from precision / 2 + 1 bytes; an empty text when a half byte
// is not a digit or sign, or precision and scale do not fit.
std::string unpack_decimal(const unsigned char* in, int precision, int scale);

}  // namespace qxvsqi
