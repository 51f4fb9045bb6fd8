// Text from files and databases as qx shows it: UTF-8 is kept, everything
// that could drive a terminal or is not UTF-8 is shown as an escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qxtool {

// Length of the well-formed UTF-8 sequence at s[i] (1 for ASCII), or 0 when
// the bytes there are not one (a stray continuation, an overlong form, a
// surrogate, beyond U+10FFFF, cut short).
size_t utf8_length(std::string_view s, size_t i);

// For the terminal: UTF-8 text as it stands; control characters (C1 ones
// included), the backslash ("\\") and bytes that are not UTF-8 (\xHH)
// escaped, so the text is one line that cannot drive the terminal.
std::string printable(std::string_view s);

// Columns a printable text takes: one per character (wide East Asian
// characters aside).
size_t display_columns(std::string_view shown);

}  // namespace qxtool
