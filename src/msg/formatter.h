// Formats a catalogue text with insert words in the text's insert order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::msg {

// `order` is the 12-byte insert order of the message entry ("0" first means
// natural order). Each conversion reads its insert word as the conversion
// asks: %s a string pointer (null prints "(null)"), integer conversions an
// int, or the whole word with l/ll/j/z/t. A conversion whose insert the list
// does not name prints as if its word were 0. A %s whose insert the text
// also reads as a number (a damaged catalogue) is not followed: it stands
// as written, like the conversions this formatter does not perform (%n,
// '*' widths). Output is cut at 1023 characters.
std::string format_text(std::string_view text, const unsigned char* order, const intptr_t* inserts);

// The same text written straight into `area` (capacity `cap`, at least 1),
// cut to cap - 1 characters and NUL-terminated: what copy_text of
// format_text's result would give, without the string. Returns the length.
size_t format_into(char* area, size_t cap, std::string_view text, const unsigned char* order,
                   const intptr_t* inserts);

}  // namespace qx::msg
