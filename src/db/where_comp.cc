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
  if (!where || capacity == 0) return nullptr;
  size_t used = strnlen(where, capacity);
  if (used == capacity) return nullptr;  // not terminated within its room
  if (!value || !*value) return nullptr;  // an empty criterion: skipped
  std::string_view v = value;
  std::string_view o = op ? op : "";
  const char* connector = used > 0 ? (flags & RVMDB_WHERE_OR ? " or " : " and ") : "";
  bool is_quoted = flags & RVMDB_WHERE_QUOTED;
  std::string text = connector;
  if (!is_quoted && !plain_number(v)) {
    // A refused value is a criterion no row meets: the statement can only
    // touch fewer rows, never more than the caller asked for.
    text += RVMDB_WHERE_FALSE;
  } else {
    bool wildcards = (flags & (RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD)) ==
                         (RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD) &&
                     v.find_first_of("*?") != std::string_view::npos;
    std::string literal = is_quoted ? quoted_literal(v) : std::string(v);
    if (wildcards) {
      for (char& c : literal) c = c == '*' ? '%' : c == '?' ? '_' : c;
    }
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
  }
  if (text.size() < capacity - used) {
    std::memcpy(where + used, text.c_str(), text.size() + 1);
    return where;
  }
  // What does not fit cannot be left out either: the whole where text
  // becomes the criterion no row meets.
  constexpr size_t kFalseSize = sizeof RVMDB_WHERE_FALSE;
  if (capacity < kFalseSize) return nullptr;
  std::memcpy(where, RVMDB_WHERE_FALSE, kFalseSize);
  return where;
}

}  // namespace qx::db
