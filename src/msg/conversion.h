// printf-style conversions of catalogue texts. The compiler uses the parser
// to turn "%2$s" into insert-order bytes; the formatter uses it to read each
// insert word as the conversion asks (string pointer or integer); qx msg
// uses it to know which command-line inserts are texts.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/ascii.h"
#include "msg/catalogue_format.h"

namespace qx::msg {

struct Conversion {
  size_t length = 0;              // characters of the conversion in the text
  int position = 0;               // n of "%n$...", 0 when not positional
  std::string_view flags;         // flags, width and precision: "-8" of "%-8ld"
  std::string_view length_mod;    // "l" of "%-8ld"
  std::string_view unpositioned;  // the conversion after '%' less its position: "-8ld"
  char type = 0;                  // the conversion character; '%' for "%%"
  bool long_int = false;          // l, ll, j, z, t or q: the whole word counts
};

// Parses the conversion that starts with the '%' at text[at]. Returns false
// when it is not one this formatter performs (it then stands as written):
// unknown or missing conversion character, '*' widths, "%n".
inline bool parse_conversion(std::string_view text, size_t at, Conversion& out) {
  out = Conversion{};
  size_t i = at + 1;
  auto is_digit = [&](size_t pos) { return pos < text.size() && ascii::is_digit(text[pos]); };
  auto digits = [&](size_t& pos) {
    size_t start = pos;
    while (pos - start < 4 && is_digit(pos)) ++pos;
    return pos - start;
  };
  if (i < text.size() && text[i] == '%') {
    out.length = 2;
    out.type = '%';
    out.unpositioned = text.substr(i, 1);
    return true;
  }
  // An explicit position: digits followed by '$'.
  size_t p = i;
  if (digits(p) > 0 && p < text.size() && text[p] == '$') {
    for (size_t k = i; k < p; ++k) out.position = out.position * 10 + (text[k] - '0');
    i = p + 1;
  }
  size_t body = i;
  while (i < text.size() && i - body < 5 && std::string_view("-+ #0").find(text[i]) != std::string_view::npos) ++i;
  digits(i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits(i);
  }
  size_t length_start = i;
  while (i < text.size() && i - length_start < 2 &&
         std::string_view("hljztqL").find(text[i]) != std::string_view::npos) {
    ++i;
  }
  if (i >= text.size()) return false;
  char type = text[i];
  if (std::string_view("diouxXcsp").find(type) == std::string_view::npos) return false;
  out.flags = text.substr(body, length_start - body);
  out.length_mod = text.substr(length_start, i - length_start);
  out.long_int = out.length_mod.find_first_of("ljztq") != std::string_view::npos;
  out.unpositioned = text.substr(body, i + 1 - body);
  out.type = type;
  out.length = i + 1 - at;
  return true;
}

// The 1-based number of the insert that fills the k-th conversion (0-based)
// under a 12-byte insert order, or 0 when the order names none.
inline int insert_number(size_t k, const unsigned char* order) {
  if (k >= layout::kEntryOrderSize) return 0;
  if (order[0] == layout::kNaturalOrder) return static_cast<int>(k) + 1;
  for (size_t i = 0; i <= k; ++i) {
    if (order[i] == layout::kNaturalOrder) return 0;  // the list ended early
  }
  return order[k] >= 1 && order[k] <= layout::kEntryOrderSize ? order[k] : 0;
}

// How a text reads each insert word: as a string pointer (%s), as a number
// (every other conversion, %p included, which prints the word without
// following it), or both, which no text may do.
enum InsertUse : unsigned char { kUnused = 0, kAsString = 1, kAsNumber = 2, kAsBoth = 3 };
using InsertUses = std::array<unsigned char, layout::kEntryOrderSize>;

inline InsertUses insert_uses(std::string_view text, const unsigned char* order) {
  InsertUses uses{};
  size_t k = 0;
  Conversion c;
  for (size_t i = text.find('%'); i < text.size(); i = text.find('%', i)) {
    if (!parse_conversion(text, i, c)) {
      ++i;
      continue;
    }
    i += c.length;
    if (c.type == '%') continue;
    int n = insert_number(k++, order);
    if (n > 0) uses[static_cast<size_t>(n - 1)] |= c.type == 's' ? kAsString : kAsNumber;
  }
  return uses;
}

}  // namespace qx::msg
