// The error table of the date service and the one way failures are reported.
#pragma once

#include <cstdint>

#include "qx/date.h"

namespace qx::date {

// The built-in text of an error number (0-16); "Invalid date request" for
// any other number.
const char* builtin_error_text(uint32_t number);

// Loads the process-wide message table once; 1, or -1 when an allocation
// failed (nothing stays allocated then).
int load_message_table();

// Whether the table is loaded.
bool message_table_loaded();

// Fills the result with the failure code, the number and its text (from the
// loaded table, or the built-in text before any handle was opened).
uint32_t fail(RVSDATE_RESULT* result, uint32_t number);

}  // namespace qx::date
