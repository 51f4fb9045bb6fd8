// Composes a where text one comparison at a time (BldWhereComp): callers'
// values go into SQL only as quoted literals with their quotes doubled, or
// as plain numbers.
#pragma once

#include <cstddef>

namespace qx::db {

// Appends to the NUL-terminated `where` of `capacity` bytes; null (nothing
// appended) for an empty or refused value or when the result does not fit.
char* append_where_comparison(char* where, size_t capacity, const char* column, const char* value,
                              const char* op, int flags);

}  // namespace qx::db
