/*
 * Converts decimal texts, scaled integers and doubles to and from packed decimal, which stores two
 * digits per byte with the sign (0xC or 0xD) in the last nibble. pack_decimal parses text,
 * rescales it to the column's scale with half-up rounding and writes precision digits. pack_units
 * writes an already-scaled integer, scaled_units turns a double into such a count, and
 * unpack_decimal formats bytes back through the common packed helpers.
 */
#include "packed_decimal.h"

#include <cmath>
#include <iterator>
#include <cstring>

#include "common/ascii.h"
#include "common/packed_decimal.h"

namespace qxvsqi {
namespace {

constexpr unsigned char kPlus = 0xC;
constexpr unsigned char kMinus = 0xD;
constexpr long kExponentLimit = 100000;  // far beyond any precision; keeps the arithmetic small

// Reads [+-]digits[.digits][e[+-]digits] into its digits and a power of ten.
bool read_decimal(std::string_view text, bool& negative, std::string& digits, long& exponent) {
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool any = false;
  exponent = 0;
  // Integer and fraction digits share one string, and the exponent drops by one per fraction
  // digit, so "12.50" gives digits 1250 and exponent -2.
  for (; i < text.size() && qx::ascii::is_digit(text[i]); ++i, any = true) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && qx::ascii::is_digit(text[i]); ++i, any = true) {
      digits += text[i];
      --exponent;
    }
  }
  if (!any) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    // An 'e' with nothing after it, as in "1e" or "1e+", is refused.
    if (i >= text.size()) return false;
    long e = 0;
    for (; i < text.size() && qx::ascii::is_digit(text[i]); ++i) {
      // The digits are still consumed, but e stops growing once it reaches 100000, so it stays
      // below 10^6.
      if (e < kExponentLimit) e = e * 10 + (text[i] - '0');
    }
    exponent += minus ? -e : e;
  }
  return i == text.size();
}

}  // namespace

DecimalStatus pack_decimal(std::string_view text, int precision, int scale, unsigned char* out) {
  bool negative = false;
  std::string digits;
  long exponent = 0;
  if (!read_decimal(text, negative, digits, exponent)) return DecimalStatus::kNotANumber;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    digits.clear();
  } else {
    digits.erase(0, first);
  }
  // Scale the digits to an integer count of 10^-scale units.
  long shift = exponent + scale;
  // Overflow is checked before the zeros are appended. For example, "12" at scale 2 gives shift 2
  // and digits 1200.
  if (!digits.empty() && shift > 0) {
    if (static_cast<long>(digits.size()) + shift > precision) return DecimalStatus::kOverflow;
    digits.append(static_cast<size_t>(shift), '0');
  } else if (shift < 0) {
    // For example, "1.235" at scale 2 gives digits 1235 and shift -1. The dropped '5' sets
    // round_up, leaving 123, and the carry step makes it 124.
    size_t drop = static_cast<size_t>(-shift);
    bool round_up = false;
    if (drop <= digits.size()) {
      round_up = digits[digits.size() - drop] >= '5';
      digits.erase(digits.size() - drop);
    } else {
      // More digits dropped than held means the value is under a tenth of a unit, so it rounds to
      // zero.
      digits.clear();
    }
    if (round_up) {
      size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      // When every kept digit was 9, the carry adds a new leading 1: "999.5" at scale 0 becomes
      // 1000, and the check below judges that against precision.
      if (k == 0) {
        digits.insert(digits.begin(), '1');
      } else {
        ++digits[k - 1];
      }
    }
  }
  if (static_cast<long>(digits.size()) > precision) return DecimalStatus::kOverflow;
  // A value that rounds to zero takes the plus sign, so "-0.001" at scale 2 packs as +0.
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string padded(static_cast<size_t>(precision) - digits.size(), '0');
  padded += digits;
  size_t bytes = (static_cast<size_t>(precision) + 1) / 2;
  std::memset(out, 0, bytes);
  // For example, precision 5 and digits 123 pad to 00123 and pack as 00 12 3x, and the sign then
  // makes the last byte 0x3C.
  for (size_t n = 0; n < padded.size(); ++n) {
    unsigned char d = static_cast<unsigned char>(padded[n] - '0');
    out[n / 2] |= n % 2 ? d : static_cast<unsigned char>(d << 4);
  }
  out[bytes - 1] |= negative && !zero ? kMinus : kPlus;
  return DecimalStatus::kOk;
}

DecimalStatus pack_units(int64_t units, int precision, unsigned char* out) {
  bool negative = units < 0;
  // Digits from the last one up; the magnitude as unsigned so INT64_MIN works.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  size_t bytes = (static_cast<size_t>(precision) + 1) / 2;
  std::memset(out, 0, bytes);
  out[bytes - 1] = magnitude == 0 || !negative ? kPlus : kMinus;
  // Precision is odd: the last digit shares the sign's byte, the others
  // pair up into whole bytes before it, two digits per division.
  out[bytes - 1] |= static_cast<unsigned char>((magnitude % 10) << 4);
  magnitude /= 10;
  // For example, -1234 at precision 5: the last byte becomes 0x4D, then b=1 gets 23 and b=0 gets
  // 01. Any magnitude left after byte 0 means overflow.
  for (size_t b = bytes - 1; b-- > 0 && magnitude;) {
    unsigned pair = static_cast<unsigned>(magnitude % 100);
    magnitude /= 100;
    out[b] = static_cast<unsigned char>((pair / 10) << 4 | pair % 10);
  }
  return magnitude ? DecimalStatus::kOverflow : DecimalStatus::kOk;
}

bool scaled_units(double value, int scale, int64_t& units) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // Scale must be 0 to 15 so that kPowers can index it.
  if (scale < 0 || scale >= static_cast<int>(std::size(kPowers)) || !std::isfinite(value)) return false;
  double scaled = value * kPowers[scale];
  // At or above 2^53, a double no longer holds every integer, so the count would not be exact.
  if (std::fabs(scaled) >= kExact) return false;
  // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  units = std::llround(scaled);
  return true;
}

std::string unpack_decimal(const unsigned char* in, int precision, int scale) {
  if (precision <= 0 || scale < 0) return {};
  auto digits = static_cast<unsigned>(precision);
  std::string out(qx::packed::text_room(digits) + 1, '\0');
  // A failed conversion gives an empty string, as a bad precision or scale does.
  if (!qx::packed::to_text({in, qx::packed::bytes_for(digits)}, digits, static_cast<unsigned>(scale), out)) {
    return {};
  }
  // The text is cut at its first NUL, because the buffer was created zero-filled and one byte
  // larger than text_room.
  out.resize(std::char_traits<char>::length(out.data()));
  return out;
}

}  // namespace qxvsqi
