#include "packed_decimal.h"

#include <cstring>

#include "common/ascii.h"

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
    if (i >= text.size()) return false;
    long e = 0;
    for (; i < text.size() && qx::ascii::is_digit(text[i]); ++i) {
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
  if (!digits.empty() && shift > 0) {
    if (static_cast<long>(digits.size()) + shift > precision) return DecimalStatus::kOverflow;
    digits.append(static_cast<size_t>(shift), '0');
  } else if (shift < 0) {
    size_t drop = static_cast<size_t>(-shift);
    bool round_up = false;
    if (drop <= digits.size()) {
      round_up = digits[digits.size() - drop] >= '5';
      digits.erase(digits.size() - drop);
    } else {
      digits.clear();
    }
    if (round_up) {
      size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) {
        digits.insert(digits.begin(), '1');
      } else {
        ++digits[k - 1];
      }
    }
  }
  if (static_cast<long>(digits.size()) > precision) return DecimalStatus::kOverflow;
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string padded(static_cast<size_t>(precision) - digits.size(), '0');
  padded += digits;
  size_t bytes = (static_cast<size_t>(precision) + 1) / 2;
  std::memset(out, 0, bytes);
  for (size_t n = 0; n < padded.size(); ++n) {
    unsigned char d = static_cast<unsigned char>(padded[n] - '0');
    out[n / 2] |= n % 2 ? d : static_cast<unsigned char>(d << 4);
  }
  out[bytes - 1] |= negative && !zero ? kMinus : kPlus;
  return DecimalStatus::kOk;
}

std::string unpack_decimal(const unsigned char* in, int precision, int scale) {
  std::string out;
  size_t bytes = (static_cast<size_t>(precision) + 1) / 2;
  unsigned char sign = in[bytes - 1] & 0x0F;
  if (sign == 0xB || sign == kMinus) out += '-';
  else if (sign < 0xA) return {};
  for (int n = 0; n < precision; ++n) {
    unsigned char d = n % 2 ? in[n / 2] & 0x0F : in[n / 2] >> 4;
    if (d > 9) return {};
    if (n == precision - scale) out += '.';
    out += static_cast<char>('0' + d);
  }
  return out;
}

}  // namespace qxvsqi
