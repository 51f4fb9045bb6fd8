// Composes a where text one comparison at a time (BldWhereComp): callers'
// values go into SQL only as quoted literals with their quotes doubled, or
// as plain numbers.
#pragma once

#include <cstddef>

namespace qx::db {

// Appends to the NUL-terminated `where` of `capacity` bytes. Null (nothing
// appended) for an empty value: the criterion is skipped. A refused value
// appends RVMDB_WHERE_FALSE in place of the comparison; a comparison that
// does not fit makes the whole text RVMDB_WHERE_FALSE (null only when even
// that does not fit, or `where` is null or unterminated).
char* append_where_comparison(char* where, size_t capacity, const char* column, const char* value,
                              const char* op, int flags);

}  // namespace qx::db
