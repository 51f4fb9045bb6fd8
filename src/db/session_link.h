// Calls of the SQL link on the process's one connection, and what their
// results mean to a handle.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// Calls the link with `req` copied into the statics; a request that has
// not sent yet gets the connection's SQLCA address.
int call_with_statics(int operation, const SQLLINK_REQ& req);

// The connection's SQLCA, or null before the first call.
SQLCA* connection_sqlca();

// Whether the link's last call left a transaction open.
bool transaction_open();

// The link's result through the result mapping; 0 is success.
uint32_t link_outcome(RVMDB_HANDLE* h, int result, const SQLCA* sqlca);

}  // namespace qx::db
