#include "cli.h"

#include "common/ascii.h"

namespace qxtool {
namespace {

// Digits of `text` in `base`, refusing overflow past `max`.
std::optional<unsigned long long> digits(std::string_view text, unsigned base, unsigned long long max) {
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    int d = qx::ascii::digit_value(static_cast<unsigned char>(c));
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    if (value > (max - static_cast<unsigned>(d)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
  }
  return value;
}

std::optional<unsigned long long> magnitude(std::string_view text, unsigned long long max) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return digits(text.substr(2), 16, max);
  }
  return digits(text, 10, max);
}

}  // namespace

std::optional<long long> parse_number(std::string_view text, long long min, long long max) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  constexpr unsigned long long kLimit = static_cast<unsigned long long>(INT64_MAX) + 1;
  auto m = magnitude(text, kLimit);
  if (!m) return std::nullopt;
  long long value;
  if (negative) {
    value = *m == kLimit ? INT64_MIN : -static_cast<long long>(*m);
  } else {
    if (*m == kLimit) return std::nullopt;
    value = static_cast<long long>(*m);
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<unsigned long long> parse_unsigned(std::string_view text, unsigned long long max) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return magnitude(text, max);
}

std::string escape_text(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (qx::ascii::is_print(c)) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace qxtool
