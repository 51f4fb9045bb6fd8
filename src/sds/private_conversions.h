// The two conversions the family keeps to itself: names are brought to host
// form NUL-terminated, text values are sent counted.
#pragma once

#include <cstdint>
#include <cstring>

#include "sds/host_form.h"

namespace qx::sds {

// Network to host character set, a NUL-terminated text in place.
inline void Sds_szNet2Host(char* text) noexcept {
  if (text && host_is_ebcdic()) ascii_to_ebcdic(reinterpret_cast<unsigned char*>(text), std::strlen(text));
}
// Host to network character set, `length` bytes in place.
inline void Sds_Host2Net(char* text, uint32_t length) noexcept {
  if (text) text_host_to_net(reinterpret_cast<unsigned char*>(text), length);
}

}  // namespace qx::sds
