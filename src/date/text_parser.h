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

// Upper-cases a text in place up to its NUL or `cap` characters; returns its
// length (cap when no NUL was found).
size_t upper_case_text(char* text, size_t cap);

// Parses `len` characters of `text`, which the caller has upper-cased
// (upper_case_text). The first entry
// that matches wins: the handle's current format, the 22 table entries, the
// handle's default format, then the blank-and-zero rule (ZEROS).
bool parse_date_text(const RVSDATE_HANDLE& handle, const char* text, size_t len, DateMatch& out);

// Whether one date-format entry (not a keyword) matches the text. A
// numeric-month text is read by scanning it with the entry's template; with
// `fast` a template without blanks is read by position in the same pass as
// the shape check instead, which gives the same answer.
bool match_date_format(const FormatEntry& entry, const char* text, size_t len, int32_t& value, bool fast = true);

}  // namespace qx::date
