// Packed decimal host values as decimal literals (rvsdb_ptoa).
#pragma once

#include <cstddef>

#include "common/packed_decimal.h"
#include "qx/db.h"

namespace qx::db {

// Bytes of a packed value of `precision` digits: the digits and the sign
// half byte, an even precision with one unused half byte in front.
inline size_t packed_bytes(unsigned precision) { return qx::packed::bytes_for(precision); }

// Characters (without NUL) of the longest literal: sign, digits, point.
inline size_t packed_text_room(unsigned precision) { return qx::packed::text_room(precision); }

// Writes the literal and its NUL into `out` (packed_text_room + 1 bytes).
// False, with an empty text, for a bad sign or digit, a precision of 0 or
// a scale above the precision.
bool packed_to_text(const RVMDB_DECDESC& desc, char* out);

}  // namespace qx::db
