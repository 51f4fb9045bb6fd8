// In-place byte translation: by a caller's character map or by a named
// operation (EBCDIC and ASCII, case, graphic characters).
#pragma once

#include <cstddef>

#include "common/ebcdic.h"

namespace qx::text {

// "toebcdic" and "toascii": the library's one pair of EBCDIC tables.
using qx::ebcdic::kAsciiToEbcdic;
using qx::ebcdic::kEbcdicToAscii;

// Translates `length` bytes of `buffer`; returns false (and changes nothing)
// when `from` is null and `to` names no operation.
bool translate(unsigned char* buffer, size_t length, const char* to, const char* from, char pad);

}  // namespace qx::text
