// ASCII character tests and case mapping, independent of the C locale: the
// library's texts (patterns, date keywords, names) are compared by their
// ASCII letters whatever locale the calling process has set.
#pragma once

namespace qx::ascii {

constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_upper(int c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(int c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(int c) noexcept { return is_upper(c) || is_lower(c); }
constexpr bool is_alnum(int c) noexcept { return is_alpha(c) || is_digit(c); }
constexpr bool is_xdigit(int c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Blank, tab, newline, vertical tab, form feed, carriage return.
constexpr bool is_space(int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_print(int c) noexcept { return c >= 0x20 && c < 0x7F; }

constexpr char to_upper(char c) noexcept { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char to_lower(char c) noexcept { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of a digit in bases up to 36 (letters either case), or -1.
constexpr int digit_value(int c) noexcept {
  if (is_digit(c)) return c - '0';
  if (is_lower(c)) return c - 'a' + 10;
  if (is_upper(c)) return c - 'A' + 10;
  return -1;
}

}  // namespace qx::ascii
