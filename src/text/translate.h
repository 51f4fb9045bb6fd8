// In-place byte translation: by a caller's character map or by a named
// operation (EBCDIC and ASCII, case, graphic characters).
#pragma once

#include <cstddef>

namespace qx::text {

// ASCII to EBCDIC (code page 037 for codes below 128, with five changes;
// codes 128..255 unchanged) and its reverse with five extra mappings.
extern const unsigned char kAsciiToEbcdic[256];
extern const unsigned char kEbcdicToAscii[256];

// Translates `length` bytes of `buffer`; returns false (and changes nothing)
// when `from` is null and `to` names no operation.
bool translate(unsigned char* buffer, size_t length, const char* to, const char* from, char pad);

}  // namespace qx::text
