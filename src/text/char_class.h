// Character classes of the pattern language and case folding of sets, for
// codes 0..127 as the C library classifies them in the "C" locale.
#pragma once

#include "text/char_set.h"

namespace qx::text {

// Adds the class named by `letter` (A D F G L M N P U W X) to `set`; false
// for any other letter.
bool class_set(char letter, CharSet& set);

// Adds the other case of every letter in the set.
void fold_case(CharSet& set);

}  // namespace qx::text
