// The one JSON writer of qx: output a script reads is always valid JSON.
// Texts keep their UTF-8; a byte that is not part of a UTF-8 sequence is
// written as \u00XX, its Latin-1 reading (the likeliest meaning of such
// bytes in older files). Numbers are JSON numbers; SQL NULL is null.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxtool {

// A value of a result cell.
struct Cell {
  enum Kind { kNull, kText, kNumber } kind = kNull;
  std::string text;  // the characters; for kNumber the number written out
  static Cell null() { return {}; }
  static Cell of_text(std::string t) { return {kText, std::move(t)}; }
  static Cell of_number(std::string t) { return {kNumber, std::move(t)}; }
};

// A quoted JSON string holding `bytes`.
std::string json_string(std::string_view bytes);

// A number in JSON's form ("1.50", "-0.25", "0.5" for ".5"), or nothing when
// the text is not a finite decimal number (it is then written as a string).
std::optional<std::string> json_number(std::string_view text);

// One cell: null, a number, or a string.
std::string json_value(const Cell& cell);

// Rows as an array of objects keyed by the column names, one object a line:
//   [
//     {"a": 1, "b": "x"},
//     {"a": null, "b": ""}
//   ]
class JsonRowsWriter {
 public:
  explicit JsonRowsWriter(std::vector<std::string> names) : names_(std::move(names)) {}
  std::string row(const std::vector<Cell>& cells);
  std::string end() const { return rows_ ? "\n]\n" : "[]\n"; }

 private:
  std::vector<std::string> names_;
  size_t rows_ = 0;
};

}  // namespace qxtool
