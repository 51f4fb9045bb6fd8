// Pieces of the debug trace that tests reach directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// DbgWrite's split: carriage returns and tabs removed, pieces before each of
// at most 99 newlines (empty ones dropped), then the rest if not empty.
std::vector<std::string> trace_pieces(std::string_view text);

// One 67-character hex dump line for up to 16 bytes at `offset`.
std::string hex_dump_line(size_t offset, const unsigned char* bytes, size_t count);

}  // namespace qx
