// Finding the form of an internal date and printing it.
#pragma once

#include <cstdint>

#include "date/handle.h"

namespace qx::date {

// The handle's current format if it covers the date, else the first table
// entry that does, else null.
const FormatEntry* find_form(const RVSDATE_HANDLE& handle, int32_t date);

// The first table entry from index `from` on that covers the date, or null.
const FormatEntry* find_table_form(int32_t date, int from);

// Prints a keyword entry's template with the day part: 11 characters and NUL.
void print_keyword(const FormatEntry& entry, int32_t day, char out[12]);

// Prints a date-format entry for the date (year part and day of year):
// 11 characters, blank-padded, and NUL.
void print_date(const FormatEntry& entry, int32_t date, char out[12]);

}  // namespace qx::date
