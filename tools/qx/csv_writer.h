// The one CSV writer of qx (RFC 4180 quoting, one record a line ending in
// "\n"): a field is quoted when it is empty text or holds a comma, a quote,
// a line break or blanks at either end, with each quote doubled. SQL NULL is
// an empty field and empty text is "", as PostgreSQL's CSV tells them apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qx/json_writer.h"

namespace qxtool {

std::string csv_field(const Cell& cell);
inline std::string csv_field(std::string_view text) { return csv_field(Cell::of_text(std::string(text))); }

// One record with its line end.
std::string csv_record(const std::vector<Cell>& cells);
std::string csv_record(const std::vector<std::string>& texts);

}  // namespace qxtool
