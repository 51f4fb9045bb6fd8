// Transactions: BEGIN, COMMIT and ROLLBACK in the server kind's words, and
// the rollback of a transaction whose thread ended.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

uint32_t sync_db(RVMDB_HANDLE* h, int request, int begin_mode);

// Rolls back the transaction a thread left open when it ended.
void roll_back_abandoned();

}  // namespace qx::db
