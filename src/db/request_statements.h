// The statement requests of rvsdb: each reads its arguments into a
// qualifier chain (or a cursor's host variables) and hands it on.
#pragma once

#include <cstdint>

#include "db/arg_reader.h"
#include "qx/db.h"

namespace qx::db {

// Cursors (request_cursor.cc).
uint32_t request_open_cursor(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_fetch(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_close_cursor(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_execute(RVMDB_HANDLE* h, ArgReader& args);

// Statements that write (request_write.cc).
uint32_t request_delete(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_insert_update(RVMDB_HANDLE* h, int request, ArgReader& args);

}  // namespace qx::db
