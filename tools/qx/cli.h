// What every qx command shares: numbers as people type them, and texts from
// outside shown so that they cannot drive the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qxtool {

// A whole number typed by a person: decimal, or hexadecimal after "0x"/"0X",
// with an optional sign. "010" is ten. Nothing else may follow the digits.
// Nothing is returned for an empty text, stray characters, or a value outside
// [min, max].
std::optional<long long> parse_number(std::string_view text, long long min = INT64_MIN,
                                      long long max = INT64_MAX);

// The same for values up to 2^64-1; a sign is refused.
std::optional<unsigned long long> parse_unsigned(std::string_view text,
                                                 unsigned long long max = UINT64_MAX);

// Bytes as they stand where printable ASCII; every other byte as \xHH, and
// the backslash as "\\", so the output is one line that reads back exactly.
std::string escape_text(std::string_view bytes);

}  // namespace qxtool
