/*
 * Checks and escapes UTF-8 text for terminal display. printable walks the text with utf8_length,
 * copying each well-formed sequence whole. It escapes backslashes, control characters and stray
 * bytes one byte at a time. display_columns then counts characters in the result by its
 * non-continuation bytes.
 */
#include "qx/utf8_text.h"

#include <cstdio>

namespace qxtool {

size_t utf8_length(std::string_view s, size_t i) {
  // A byte past the end reads as 0, which fails every tail check, so a sequence cut short gives 0.
  const auto byte = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = byte(0);
  if (c < 0x80) return 1;
  const auto tail = [&](size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(k) >= low && byte(k) <= high;
  };
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // E0 needs a second byte from A0 to reject overlong forms, and ED allows only up to 9F to
    // reject surrogates: ED A0 80 gives 0.
    const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    return tail(1, low, high) && tail(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    return tail(1, low, high) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8_length(s, i);
    const bool control =
        c < 0x20 || c == 0x7F || (c == 0xC2 && n == 2 && static_cast<unsigned char>(s[i + 1]) < 0xA0);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (n == 0 || control) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      // Only one byte is escaped, so scanning resumes at the next byte and can find a valid
      // sequence there.
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

size_t display_columns(std::string_view shown) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) add nothing, so "é" (C3 A9) counts once.
  for (unsigned char c : shown) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace qxtool
