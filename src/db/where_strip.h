// Removes match-everything predicates ("col LIKE '%'") from a where text, so
// that a search with an empty pattern costs the server nothing. Only a
// predicate that is the whole text or one of its top-level AND conjuncts is
// removed; one under OR or NOT, inside parentheses, with ESCAPE or with an
// expression for its column stays, so the rows a statement touches never
// change but for rows whose column is NULL (as LIKE '%' never matches NULL).
// A text the strip cannot read for certain (comments, backslashes, dollar
// quotes, prefixed or unclosed literals) is left as it stands.
#pragma once

#include <string>

namespace qx::db {

// Longer where texts are used as they stand.
constexpr size_t kStripLimit = 1000;

// Rewrites `text` (the library's own copy). Returns whether anything but
// blanks is left, i.e. whether "WHERE " is to be written.
bool strip_where(std::string& text);

}  // namespace qx::db
