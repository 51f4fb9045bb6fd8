#include "db/where_comp.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "db/sql_literal.h"
#include "qx/db.h"

namespace qx::db {
namespace {

// Optional sign, digits, optional fraction: what may stand unquoted.
bool plain_number(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  size_t digits = 0;
  while (i < v.size() && qx::ascii::is_digit(v[i])) ++i, ++digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && qx::ascii::is_digit(v[i])) ++i, ++digits;
  }
  return digits > 0 && i == v.size();
}

}  // namespace

char* append_where_comparison(char* where, size_t capacity, const char* column, const char* value,
                              const char* op, int flags) {
  if (!where || capacity == 0 || !value || !*value) return nullptr;
  size_t used = strnlen(where, capacity);
  if (used == capacity) return nullptr;  // not terminated within its room
  std::string_view v = value;
  std::string_view o = op ? op : "";
  bool is_quoted = flags & RVMDB_WHERE_QUOTED;
  if (!is_quoted && !plain_number(v)) return nullptr;
  bool wildcards = (flags & (RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD)) ==
                       (RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD) &&
                   v.find_first_of("*?") != std::string_view::npos;
  std::string literal = is_quoted ? quoted_literal(v) : std::string(v);
  if (wildcards) {
    for (char& c : literal) c = c == '*' ? '%' : c == '?' ? '_' : c;
  }
  std::string text;
  if (used > 0) text = flags & RVMDB_WHERE_OR ? " or " : " and ";
  text += column ? column : "";
  text += ' ';
  if (o.empty() || o == "=") {
    text += wildcards ? "LIKE " : "= ";
  } else if (o == "!=" || o == "<>") {
    text += wildcards ? "NOT LIKE " : "<> ";
  } else {
    text += o;
    text += ' ';
  }
  text += literal;
  if (text.size() >= capacity - used) return nullptr;
  std::memcpy(where + used, text.c_str(), text.size() + 1);
  return where;
}

}  // namespace qx::db
