// Positional records: the RDW record layout without descriptor, handle or
// messages; the caller names the fields by the order of its buffers.
#pragma once

#include <cstdio>

namespace qx::rdw {

// The most buffers or strings a positional call takes.
inline constexpr int kMaxPositional = 100;

// Reads one record into `count` buffers. Results as get_record.
int read_positional(std::FILE* stream, char* const* buffers, int count) noexcept;

// Writes one record of `count` strings. Results as put_record.
int write_positional(std::FILE* stream, const char* const* strings, int count) noexcept;

}  // namespace qx::rdw
