// Matching by sets of positions: for each atom in turn, every subject
// position at which the next atom may start. It answers the same question as
// the greedy search when no captures are wanted (an atom's greedy count
// depends only on where it starts, so "some path matches" is all the search
// can find), in time proportional to atoms times subject length.
#pragma once

#include "text/pattern.h"

namespace qx::text {

// Whether the alternative matches the whole of the C string `subject`.
bool simulate_alternative(const Alternative& alt, const unsigned char* subject);

}  // namespace qx::text
