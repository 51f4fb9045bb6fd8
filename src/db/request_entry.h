// The request interface behind rvsdb: entry checks, the dispatch on the
// request code, and each request's reading of its arguments.
#pragma once

#include <cstdint>

#include "db/arg_reader.h"
#include "qx/db.h"

namespace qx::db {

// Called with the database lock held.
uint32_t run_request(RVMDB_HANDLE** handle_pp, RVMDB_FEEDBACK* fb, int request, ArgReader& args);

// The statement requests (request_statements.cc).
uint32_t request_open_cursor(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_fetch(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_close_cursor(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_delete(RVMDB_HANDLE* h, ArgReader& args);
uint32_t request_insert_update(RVMDB_HANDLE* h, int request, ArgReader& args);
uint32_t request_execute(RVMDB_HANDLE* h, ArgReader& args);

}  // namespace qx::db
