// How this host differs from the network form of an SDS buffer: byte order
// and character set, decided at run time from constants, as the buffer format
// has always done, so one source serves hosts of either kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::sds {

// Least significant byte first (the first byte of 0x01020304 in memory is 4).
bool host_is_lsb_first() noexcept;
// The host codes the letter A as 193 (EBCDIC).
bool host_is_ebcdic() noexcept;

uint16_t swap16(uint16_t v) noexcept;
uint32_t swap32(uint32_t v) noexcept;

// Between host and network order (the identity on a most-significant-first host).
uint16_t host_to_net16(uint16_t v) noexcept;
uint32_t host_to_net32(uint32_t v) noexcept;

// Unaligned access to a 16- or 32-bit word in host order.
uint16_t load_host16(const unsigned char* p) noexcept;
uint32_t load_host32(const unsigned char* p) noexcept;
void store_host16(unsigned char* p, uint16_t v) noexcept;
void store_host32(unsigned char* p, uint32_t v) noexcept;

// The translation tables for an EBCDIC host, usable on any host so that they
// can be checked: ASCII to EBCDIC (128 entries; bytes from 0x80 pass
// unchanged) and EBCDIC to ASCII (256 entries).
void ascii_to_ebcdic(unsigned char* p, size_t n) noexcept;
void ebcdic_to_ascii(unsigned char* p, size_t n) noexcept;

// Character-set translation in place; nothing happens on an ASCII host.
void text_net_to_host(unsigned char* p, size_t n) noexcept;
void text_host_to_net(unsigned char* p, size_t n) noexcept;

}  // namespace qx::sds
