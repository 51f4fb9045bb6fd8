// Building entries in network form, shared by the list and by appending to a
// packed buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::sds {

// Argument checks of a new entry, in their order: null name kNullArgument,
// empty name kEmptyName, null data kNullArgument, data length 0 (or below 2
// for a 16-bit, below 4 for a 32-bit integer, whose conversion would read past
// the caller's data) kZeroLength.
unsigned check_entry_arguments(const char* name, uint32_t data_length, const void* data,
                               unsigned char type) noexcept;

// The entry's length for a name and value, or 0 when it does not fit in the
// 32-bit length word (which a buffer must also leave room beside).
uint32_t entry_size(size_t name_length, uint32_t data_length, unsigned char type) noexcept;

// Writes the entry (entry_size bytes) at `out` in network form, flags 0.
void write_entry(unsigned char* out, const char* name, size_t name_length, uint32_t data_length,
                 const void* data, unsigned char type) noexcept;

}  // namespace qx::sds
