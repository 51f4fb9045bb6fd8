// Reading external date text: the handle's formats, the keyword table and
// the blank-and-zero rule, in that order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "date/handle.h"

namespace qx::date {

struct DateMatch {
  const FormatEntry* entry;
  int32_t value;
};

// Parses `len` characters of `text` (upper-cased in place). The first entry
// that matches wins: the handle's current format, the 22 table entries, the
// handle's default format, then the blank-and-zero rule (ZEROS).
bool parse_date_text(const RVSDATE_HANDLE& handle, char* text, size_t len, DateMatch& out);

// Whether one date-format entry (not a keyword) matches the text.
bool match_date_format(const FormatEntry& entry, const char* text, size_t len, int32_t& value);

}  // namespace qx::date
