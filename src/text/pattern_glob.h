// The classic glob loop for masks made of single characters and "*" runs:
// on a mismatch only the last "*" takes one more character. For such masks
// it finds a match exactly when the greedy search does, in a fraction of the
// time, but it cannot say where position markers were passed.
#pragma once

#include "text/pattern.h"

namespace qx::text {

enum class GlobResult { kMatch, kNoMatch, kTooLong };

// Matches an alternative whose glob_like flag is set. kTooLong when the
// subject reaches 32767 characters, where the "*" maximum starts to count;
// the caller then uses the full search.
GlobResult glob_alternative(const Alternative& alt, const unsigned char* subject);

}  // namespace qx::text
