// The tree of open databases and the one shared connection: made at the
// first open, ended at the last close.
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

RVMDB_DBNODE* add_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* parent, RVMDB_DBNODE* node, const char* dbname);

// Removes `target` (when given) or else the first node named `dbname`.
RVMDB_DBNODE* delete_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* root, const char* dbname, const RVMDB_DBNODE* target);

}  // namespace qx::db
