// The greedy search with captures, answered from sets of positions in time
// proportional to atoms times subject length instead of by backtracking.
//
// What the search leaves in the captures follows from its order: it tries an
// atom's counts from the greedy one down, so the first path it completes is
// the one that, atom by atom, starts each next atom as far right as any
// complete path allows; on success every slot of the alternative holds that
// path's position. When the alternative fails, each slot holds what the last
// attempt to pass one of its markers wrote. Both are computed backwards from
// the end atom: for every atom and position, whether the rest can match and,
// per slot, what the exhausted search from there writes last.
#pragma once

#include <cstddef>

#include "text/pattern.h"

namespace qx::text {

// Whether `alt` matches the whole of `subject` (a C string of `length`
// characters); writes into `captures` exactly what the greedy search would
// leave there for this alternative. `captures` is not null.
bool search_positions(const Alternative& alt, const unsigned char* subject, size_t length, char** captures);

// The work of a search_positions call, in the units last_exec_steps() counts.
size_t positions_work(const Alternative& alt, size_t length);

}  // namespace qx::text
