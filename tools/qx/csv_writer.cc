/*
 * Renders cells as CSV fields and joins them into comma-separated records ending in "\n". A null
 * cell becomes an empty field. Text stays bare unless it is empty, has a comma, quote or line
 * break, or starts or ends with a blank or tab; then it is quoted.
 */
#include "qx/csv_writer.h"

namespace qxtool {

std::string csv_field(const Cell& cell) {
  if (cell.kind == Cell::kNull) return "";
  const std::string& s = cell.text;
  bool quote = s.empty() || s.find_first_of(",\"\r\n") != std::string::npos || s.front() == ' ' ||
               s.back() == ' ' || s.front() == '\t' || s.back() == '\t';
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    // Each quote is doubled inside the quotes: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_record(const std::vector<Cell>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += csv_field(cells[i]);
  }
  return out + "\n";
}

std::string csv_record(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += csv_field(texts[i]);
  }
  return out + "\n";
}

}  // namespace qxtool
