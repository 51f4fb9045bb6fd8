// ASCII and EBCDIC: the one pair of code tables of the library.
#pragma once

namespace qx::ebcdic {

// ASCII to EBCDIC: code page 037 for codes below 128 with five changes
// (0x1C->0x22, '['->0xAD, ']'->0xBD, '^'->0x5F, '|'->0x6A); codes 128..255
// unchanged.
extern const unsigned char kAsciiToEbcdic[256];

// EBCDIC to ASCII: each code the table above writes for a code below 128
// reads back as that code, every other code stays as it is, except
// 0x16->0x18, 0x35->0x1E, 0x4F->'|', 0x8B->'{', 0x9B->'}'.
extern const unsigned char kEbcdicToAscii[256];

// The printable ASCII character (space included) that the EBCDIC `code`
// stands for, or 0 where it stands for none: the codes kAsciiToEbcdic writes
// for printable ASCII and the second spellings kEbcdicToAscii reads.
unsigned char graphic_of(unsigned char code) noexcept;

}  // namespace qx::ebcdic
