#include "db/where_strip.h"

#include <string_view>

#include "common/ascii.h"

namespace qx::db {
namespace {

constexpr std::string_view kMatchAll = " '%'";

bool same_word(std::string_view word, std::string_view want) {
  if (word.size() != want.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (qx::ascii::to_upper(word[i]) != want[i]) return false;
  }
  return true;
}

// The word that ends at or before `end` within [from, end): its start, or
// npos when there is only blank space.
size_t word_before(std::string_view s, size_t from, size_t end, std::string_view& word) {
  while (end > from && s[end - 1] == ' ') --end;
  if (end == from) return std::string_view::npos;
  size_t start = end;
  while (start > from && s[start - 1] != ' ') --start;
  word = s.substr(start, end - start);
  return start;
}

// A column as BldWhereComp writes it: a name, perhaps qualified or quoted.
bool column_word(std::string_view w) {
  for (char c : w) {
    if (!qx::ascii::is_alnum(c) && c != '_' && c != '.' && c != '"') return false;
  }
  return !w.empty();
}

bool starts_with_connector(std::string_view s, size_t& skip) {
  for (std::string_view c : {std::string_view("AND "), std::string_view("OR ")}) {
    if (s.size() >= c.size() && same_word(s.substr(0, c.size()), c)) {
      skip = c.size();
      return true;
    }
  }
  return false;
}

}  // namespace

bool strip_where(std::string& text) {
  if (text.size() > kStripLimit) return true;
  std::string_view s = text;
  std::string out;
  size_t at = 0;
  for (size_t match = s.find(kMatchAll, at); match != std::string_view::npos; match = s.find(kMatchAll, at)) {
    size_t after = match + kMatchAll.size();
    // "'%''..." is a longer literal, not the match-everything pattern.
    if (after < s.size() && s[after] == '\'') {
      out.append(s.substr(at, after - at));
      at = after;
      continue;
    }
    std::string_view like, column, connector;
    size_t like_at = word_before(s, at, match, like);
    size_t column_at = like_at == std::string_view::npos || !same_word(like, "LIKE")
                           ? std::string_view::npos
                           : word_before(s, at, like_at, column);
    if (column_at == std::string_view::npos || same_word(column, "NOT") || !column_word(column)) {
      out.append(s.substr(at, after - at));  // not a LIKE '%' predicate, or NOT LIKE: kept
    } else {
      size_t connector_at = word_before(s, at, column_at, connector);
      if (connector_at != std::string_view::npos) {
        if (same_word(connector, "AND") || same_word(connector, "OR")) {
          size_t cut = connector_at;
          while (cut > at && s[cut - 1] == ' ') --cut;
          out.append(s.substr(at, cut - at));
        } else {
          // Another word before the column (a parenthesis, an operator):
          // dropping the predicate could break the text, so it stays.
          out.append(s.substr(at, after - at));
        }
      }
    }
    at = after;
  }
  out.append(s.substr(at));
  size_t start = out.find_first_not_of(' ');
  if (start == std::string::npos) {
    text.clear();
    return false;
  }
  size_t skip = 0;
  if (starts_with_connector(std::string_view(out).substr(start), skip)) start += skip;
  start = out.find_first_not_of(' ', start);
  text = start == std::string::npos ? std::string() : out.substr(start);
  return text.find_first_not_of(' ') != std::string::npos;
}

}  // namespace qx::db
