// Where an ordered add stops: the comparison of an existing block's key with
// the new one, for inline keys and for keys given as chains of part
// descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/chain.h"

namespace qx::chain {

enum class Sequence { kDescending, kAscending };

// Inline keys over `length` unsigned bytes: descending stops at an existing
// key <= the new one, ascending at one >= it, so a new key goes before equal
// ones.
bool stops_at_inline(const unsigned char* existing, const unsigned char* added, size_t length,
                     Sequence sequence) noexcept;

// Descriptor keys: the first parts compared over the shorter length decide
// (descending stops at a lower existing key, ascending at a higher one); when
// those bytes are equal the tie-break decides, in which `before` (option
// 0x04) makes a shorter or less continued existing key give way.
bool stops_at_parts(const QXCHAIN_KEYPART& existing, const QXCHAIN_KEYPART& added,
                    Sequence sequence, bool before) noexcept;

}  // namespace qx::chain
