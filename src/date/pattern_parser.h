// The format language: DD, DDD, MM, MMM, YY, YYYY and the delimiters
// blank , - . / in any order, at most 11 characters.
#pragma once

#include "date/format_entry.h"

namespace qx::date {

// Parses a pattern into `out`. Upper-cases the letters among the first 11
// characters of `text` in place (only characters that change are written).
// Accepts DDD with YYYY, or DD, MM or MMM and YY or YYYY, each element once
// and wholly within the first 11 characters. A null text is refused.
bool parse_pattern(char* text, FormatEntry& out);

}  // namespace qx::date
