// The message text of a feedback area: looked up by fdbk in the catalogue
// and, when the caller has one, formatted with one insert.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// Fills msg with the catalogue text of fdbk (trailing blanks removed, the
// rest of msg zero bytes). Returns the catalogue's result code.
uint32_t lookup_feedback_text(RVMDB_FEEDBACK* feedback);

// The message lookup, then the insert (see rvsdb_callmsg).
void fill_feedback_text(RVMDB_FEEDBACK* feedback, const void* insert, char kind);

// Prints msg on standard error as one line of 78 characters.
void print_feedback_text(const RVMDB_FEEDBACK* feedback);

}  // namespace qx::db
