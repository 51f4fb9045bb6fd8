// How this host differs from the network form of an SDS buffer: byte order
// and character set, decided at run time from constants, as the buffer format
// has always done, so one source serves hosts of either kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qx::sds {

// The probes live in data, not in a preprocessor test, so the decision is
// the running host's; being inline, the compiler may still fold them.
inline const uint32_t kByteOrderProbe = 0x01020304;
inline const char kLetterA = 'A';

// Least significant byte first (the first byte of 0x01020304 in memory is 4).
inline bool host_is_lsb_first() noexcept {
  unsigned char first;
  std::memcpy(&first, &kByteOrderProbe, 1);
  return first == 4;
}
// The host codes the letter A as 193 (EBCDIC).
inline bool host_is_ebcdic() noexcept { return static_cast<unsigned char>(kLetterA) == 193; }

inline uint16_t swap16(uint16_t v) noexcept { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t swap32(uint32_t v) noexcept {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Between host and network order (the identity on a most-significant-first host).
inline uint16_t host_to_net16(uint16_t v) noexcept { return host_is_lsb_first() ? swap16(v) : v; }
inline uint32_t host_to_net32(uint32_t v) noexcept { return host_is_lsb_first() ? swap32(v) : v; }

// The character set of an EBCDIC host, usable on any host so that it can be
// checked: the library's one pair of EBCDIC tables (bytes from 0x80 pass
// ASCII to EBCDIC unchanged); EBCDIC to ASCII keeps NUL and printable
// characters and turns every other code into a space.
void ascii_to_ebcdic(unsigned char* p, size_t n) noexcept;
void ebcdic_to_ascii(unsigned char* p, size_t n) noexcept;

// Character-set translation in place; nothing happens on an ASCII host.
inline void text_net_to_host(unsigned char* p, size_t n) noexcept {
  if (host_is_ebcdic()) ascii_to_ebcdic(p, n);
}
inline void text_host_to_net(unsigned char* p, size_t n) noexcept {
  if (host_is_ebcdic()) ebcdic_to_ascii(p, n);
}

}  // namespace qx::sds
