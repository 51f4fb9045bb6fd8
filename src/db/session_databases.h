// The open databases of the process and its one shared connection: made
// at the first open, ended at the last close.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

uint32_t open_database(RVMDB_HANDLE* h, const char* dbname);

// Closes and, unless the name differs, frees the handle; `released` says
// whether it was.
uint32_t close_database(RVMDB_HANDLE* h, const char* dbname, bool& released);

// Replaces a lost connection with a new one in the handle's database (the
// link builds the connect text from the same logicals as the first open).
// On failure the feedback says the connection is lost.
uint32_t reconnect(RVMDB_HANDLE* h);

// add_db_node, with the feedback set when memory runs out.
RVMDB_DBNODE* add_db_node_or_fail(RVMDB_HANDLE* h, RVMDB_DBNODE* parent, RVMDB_DBNODE* node, const char* dbname);

}  // namespace qx::db
