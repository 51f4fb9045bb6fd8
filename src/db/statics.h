// The database layer's process-wide state: api_statics (reached through
// the exported api_statics_p), the connected flag, the cursor table and
// the one lock that every database entry holds while it runs.
#pragma once

#include <mutex>

#include "qx/db.h"

namespace qx::db {

constexpr int kCursorSlots = 101;  // slot 0 unused; numbers 1 to 100

struct ProcessState {
  char connected = 'N';          // 'Y' after the first successful connect
  char cursor_table[kCursorSlots] = {};
  int cursor_table_size = 0;     // 0 until first use and after the last close
  const char* separator = "\n";  // trace line separator
  // The database the connection is in, as its last USE or connect left
  // it; empty when not known (then the next statement sends USE).
  char current_db[33] = {};
  // A USE went out since the last BEGIN: PostgreSQL's search path is
  // transactional, so a rollback may take the connection back.
  bool use_since_begin = false;
  // Connections made again after one was lost: the cursors of the old one
  // are gone.
  unsigned reconnects = 0;
};

// The lock of every database entry. Recursive, so an entry may call another
// part of the layer that takes it too.
std::recursive_mutex& db_lock();

// Valid while db_lock() is held.
ProcessState& process_state();

// The server kind new statics get: the logical QXI_DBKIND ("0" or "8"),
// else 8.
int configured_server_kind();

// The kind of the current statics, or configured_server_kind() without them.
int server_kind();

// Makes api_statics (zeroed, the configured server kind) when there is none;
// null when memory runs out.
RVMDB_API_STATICS* create_statics();

// Frees api_statics and forgets the connection and the cursor numbers.
void release_statics();

}  // namespace qx::db
