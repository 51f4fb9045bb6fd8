#include "qx/json_writer.h"

#include "qx/utf8_text.h"

namespace qxtool {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8_length(s, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F || n == 0) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          // A whole sequence is copied and i moves past it; the continue skips the single-byte
          // step below.
          out.append(s, i, n);
          i += n;
          continue;
        }
    }
    ++i;
  }
  return out + "\"";
}

std::optional<std::string> json_number(std::string_view t) {
  std::string out;
  size_t i = 0;
  // JSON has no leading plus, so "+5" is written as "5"; a minus is kept.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    if (t[i] == '-') out += '-';
    ++i;
  }
  size_t int_start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  std::string_view whole = t.substr(int_start, i - int_start);
  // JSON has no leading zeros ("007") and no bare ".5".
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  std::string_view fraction;
  if (i < t.size() && t[i] == '.') {
    size_t f = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    fraction = t.substr(f, i - f);
    // "1." is rejected: JSON needs a digit after the point.
    if (fraction.empty()) return std::nullopt;
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // ".5" becomes "0.5" and "-.25" becomes "-0.25"; "", "-" and "." were rejected above.
  out += whole.empty() ? std::string_view("0") : whole;
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t e = i++;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // The exponent is copied as written, sign included, but "1e" or "1e+" without digits is
    // rejected.
    if (i == digits) return std::nullopt;
    out += t.substr(e, i - e);
  }
  // Anything left over rejects the text, such as "1.5x", " 1", "inf" or "NaN".
  if (i != t.size()) return std::nullopt;
  return out;
}

std::string json_value(const Cell& cell) {
  switch (cell.kind) {
    case Cell::kNull: return "null";
    case Cell::kNumber:
      if (auto n = json_number(cell.text)) return *n;
      // A kNumber cell whose text is not a valid number is written as a string, so the output
      // stays valid JSON.
      [[fallthrough]];
    default: return json_string(cell.text);
  }
}

std::string JsonRowsWriter::row(const std::vector<Cell>& cells) {
  // rows_ counts the rows written: the first row opens the array and each later one is preceded by
  // a comma. end() relies on the same count to close the array or write [].
  std::string out = rows_++ ? ",\n  {" : "[\n  {";
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i) out += ", ";
    out += json_string(names_[i]);
    out += ": ";
    // Each column name gets a value: missing cells become null, and cells beyond the last name are
    // dropped.
    out += i < cells.size() ? json_value(cells[i]) : "null";
  }
  return out + "}";
}

}  // namespace qxtool
