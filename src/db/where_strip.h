// Removes match-everything predicates ("col LIKE '%'") from a where text, so
// that a search with an empty pattern costs the server nothing.
#pragma once

#include <string>

namespace qx::db {

// Longer where texts are used as they stand.
constexpr size_t kStripLimit = 1000;

// Rewrites `text` (the library's own copy). Returns whether anything but
// blanks is left, i.e. whether "WHERE " is to be written.
bool strip_where(std::string& text);

}  // namespace qx::db
