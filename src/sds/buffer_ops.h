// The operations of the family on whole buffers. Each reader takes the
// capacity of the caller's buffer: the C entry points pass kUnknownCapacity
// (the header's total is all they have), while callers that know how many
// bytes they hold (the fuzz target, tools) pass that, so that a total beyond
// it is refused as damaged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/sds.h"

namespace qx::sds {

unsigned create_buffer(SDS_LIST* list, uint32_t* size, void** buffer) noexcept;
unsigned free_buffer(void* buffer) noexcept;
unsigned how_big(uint32_t* size, const void* buffer, size_t capacity) noexcept;
unsigned buffer_version(uint32_t* version, const void* buffer) noexcept;
unsigned append_entry(const char* name, uint32_t data_length, const void* data,
                      unsigned char type, void** buffer, uint32_t* size) noexcept;
unsigned merge_buffers(const void* first, const void* second, uint32_t* size,
                       void** buffer) noexcept;

unsigned get_entry(const char* name, void* buffer, size_t capacity, uint32_t* data_length,
                   void** data) noexcept;
unsigned get_entries(char* name, size_t name_capacity, void* buffer, size_t capacity,
                     uint32_t* data_length, unsigned char* type, void** data,
                     void** cursor) noexcept;
unsigned get_named_entries(const char* name, void* buffer, size_t capacity,
                           uint32_t* data_length, unsigned char* type, void** data,
                           void** cursor) noexcept;

// Typed getters of the first entry of a name: kWrongType unless it is a
// 32-bit (respectively 16-bit) integer; then its host value is copied to
// `destination` (4, respectively 2 bytes).
unsigned SdsGetNamedLong(const char* name, void* buffer, void* destination) noexcept;
unsigned SdsGetNamedShort(const char* name, void* buffer, void* destination) noexcept;

}  // namespace qx::sds
