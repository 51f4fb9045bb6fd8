// The library sends INSERTs as literal texts. Rows of one table differ only
// in their literals, so the SQLite engine keys prepared statements by the
// text with the VALUES literals taken out (its shape) and binds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxvsqi {

struct ShapeValue {
  enum Kind { kInteger, kReal, kText, kBlob } kind = kInteger;
  int64_t integer = 0;
  std::string bytes;  // text without its quotes, '' undone; blob bytes; a real's digits
};

struct InsertShape {
  std::string shape;  // the text with '?' for each literal taken out
  std::vector<ShapeValue> values;
};

// Splits an SQLite INSERT ... VALUES text into shape and values. Only the
// literals after VALUES are taken: integers that fit 64 bits, decimals
// without an exponent (as "CAST(? AS REAL)" bound to their digits, which
// SQLite reads exactly as it reads the literal), strings and X'..' blobs.
// False for any other text, which is then run as it stands (and refused
// there when a second statement follows the first).
bool split_insert(std::string_view text, InsertShape& out);

}  // namespace qxvsqi
