// The request interface behind rvsdb: entry checks, the dispatch on the
// request code, and the requests on the handle itself.
#pragma once

#include <cstdint>

#include "db/arg_reader.h"
#include "qx/db.h"

namespace qx::db {

// Called with the database lock held.
uint32_t run_request(RVMDB_HANDLE** handle_pp, RVMDB_FEEDBACK* fb, int request, ArgReader& args);

}  // namespace qx::db
