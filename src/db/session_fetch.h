// Fetching a row of a cursor into the caller's host variables.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// Fetches into the list's host variables. The list is freed when the
// caller handed it over (`owned`); a request's own list lives on its stack.
uint32_t fetch_row(RVMDB_HANDLE* h, RVMDB_HOSTVAR_NODE* list, bool owned);

}  // namespace qx::db
