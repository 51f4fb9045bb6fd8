// The one keyword table of statement text: what each clause code writes in
// front of its text, and the named sizes a request reserves for a statement.
#pragma once

#include <cstddef>
#include <string_view>

#include "qx/db.h"

namespace qx::db {

struct ClauseKeyword {
  int code;
  std::string_view text;  // with its trailing blank
  bool in_select;         // may follow the select list of a cursor
};

inline constexpr ClauseKeyword kClauseKeywords[] = {
    {_RVMDB_SELECT, "SELECT ", true},
    {_RVMDB_FROM, "FROM ", true},
    {_RVMDB_WHERE, "WHERE ", true},
    {_RVMDB_GROUP_BY, "GROUP BY ", true},
    {_RVMDB_HAVING, "HAVING ", true},
    {_RVMDB_ORDER_BY, "ORDER BY ", true},
    {_RVMDB_SET, "SET ", false},
    {_RVMDB_UPDATE, "UPDATE ", false},
    {_RVMDB_DELETE_FROM, "DELETE FROM ", false},
    {_RVMDB_INSERT_INTO, "INSERT INTO ", false},
};

// The keyword of a clause code; empty for a code without one (a value).
constexpr std::string_view clause_keyword(int code) {
  for (const ClauseKeyword& k : kClauseKeywords) {
    if (k.code == code) return k.text;
  }
  return {};
}

constexpr bool is_select_clause(int code) {
  for (const ClauseKeyword& k : kClauseKeywords) {
    if (k.code == code) return k.in_select;
  }
  return false;
}

// What an INSERT puts around its values.
inline constexpr std::string_view kValuesOpen = "VALUES (";
inline constexpr std::string_view kValuesClose = ")";
// The blank after each record's text, and what stands between two values.
inline constexpr size_t kRecordBlank = 1;
inline constexpr size_t kValueSeparator = 2;

// The room a request reserves for its root record of `len` characters: the
// keyword, the text and its blank, and what the statement kind always adds
// (an UPDATE's SET, an INSERT's value parentheses).
constexpr long long root_room(int request, size_t len) {
  size_t room = clause_keyword(request).size() + len + kRecordBlank;
  if (request == _RVMDB_UPDATE) room += clause_keyword(_RVMDB_SET).size();
  if (request == _RVMDB_INSERT_INTO) room += kValuesOpen.size() + kValuesClose.size();
  return static_cast<long long>(room);
}

// The room of one clause: its keyword, its text and its blank.
constexpr long long clause_room(int code, size_t len) {
  return static_cast<long long>(clause_keyword(code).size() + len + kRecordBlank);
}

}  // namespace qx::db
