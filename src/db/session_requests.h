// A handle's request nodes and the process's cursor numbers.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// The lowest free cursor number (marked in use), or 0 when none is left.
int take_cursor_number(RVMDB_HANDLE* h);

// A new request node with its cursor number, chained last; it becomes the
// handle's current one.
uint32_t create_request(RVMDB_HANDLE* h);

// Frees the handle's current request node and its link cursor.
uint32_t free_request(RVMDB_HANDLE* h);

}  // namespace qx::db
