/*
 * Holds the database layer's process-wide state: the exported statics pointer, a recursive lock
 * that is never freed, and the connection's bookkeeping. create_statics makes the statics once,
 * fixing the server kind and the turn wait; release_statics frees them and resets the connection
 * record.
 */
#include "db/statics.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/logical.h"
#include "db/session_turn.h"

extern "C" {
QX_API RVMDB_API_STATICS* api_statics_p = nullptr;
}

namespace qx::db {

std::recursive_mutex& db_lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

ProcessState& process_state() {
  static ProcessState state;
  return state;
}

int configured_server_kind() {
  // Any other value, or none, gives SERVER_KIND_SQLSRV.
  if (logical_value("QXI_DBKIND") == "0") return SERVER_KIND_DBVAX;
  return SERVER_KIND_SQLSRV;
}

int server_kind() { return api_statics_p ? api_statics_p->server_kind : configured_server_kind(); }

RVMDB_API_STATICS* create_statics() {
  // A later call returns the existing statics unchanged, without rereading the logicals.
  if (api_statics_p) return api_statics_p;
  auto* statics = static_cast<RVMDB_API_STATICS*>(std::calloc(1, sizeof(RVMDB_API_STATICS)));
  if (!statics) return nullptr;
  statics->server_kind = configured_server_kind();
  read_turn_wait();
  // Published only once filled in, so readers of api_statics_p never see half-made statics.
  api_statics_p = statics;
  return statics;
}

void release_statics() {
  std::free(api_statics_p);
  api_statics_p = nullptr;
  ProcessState& state = process_state();
  state.connected = 'N';
  state.cursor_table_size = 0;
  state.current_db[0] = '\0';
  state.reconnects = 0;
}

}  // namespace qx::db
