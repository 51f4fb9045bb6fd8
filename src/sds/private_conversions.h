// The two conversions the family keeps to itself: names are brought to host
// form NUL-terminated, text values are sent counted.
#pragma once

#include <cstdint>

namespace qx::sds {

// Network to host character set, a NUL-terminated text in place.
void Sds_szNet2Host(char* text) noexcept;
// Host to network character set, `length` bytes in place.
void Sds_Host2Net(char* text, uint32_t length) noexcept;

}  // namespace qx::sds
