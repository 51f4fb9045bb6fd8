#include "db/session_transactions.h"

#include <cstdlib>
#include <cstring>

#include "db/db_trace.h"
#include "db/link_loader.h"
#include "db/results_feedback.h"
#include "db/session_requests.h"
#include "db/session_send.h"
#include "db/statics.h"

namespace qx::db {
namespace {

const char* dbvax_text(int request, int mode) {
  switch (request) {
    case _RVMDB_BEGIN:
      switch (mode) {
        case 1: return "BEGIN WORK TRANSIENT;";
        case 2: return "BEGIN WORK;";
        case 3: return "BEGIN WORK MULTI TRANSIENT;";
        case 4: return "BEGIN WORK MULTI;";
        default: return nullptr;
      }
    case _RVMDB_COMMIT: return "COMMIT WORK;";
    case _RVMDB_ROLLBACK: return "ROLLBACK WORK;";
    default: return "";
  }
}

const char* sqlsrv_text(int request) {
  switch (request) {
    case _RVMDB_BEGIN: return "Begin Tran ";
    case _RVMDB_COMMIT: return "Commit Tran ";
    case _RVMDB_ROLLBACK: return "Rollback Tran ";
    default: return "Error Tran (rvsdb_sync)";
  }
}

// A lost connection inside a transaction: a BEGIN starts on a new one, a
// ROLLBACK has nothing left to undo; a COMMIT fails, as it must.
LostConnection lost_connection_rule(int request) {
  if (request == _RVMDB_BEGIN) return LostConnection::kRetry;
  if (request == _RVMDB_ROLLBACK) return LostConnection::kTransactionGone;
  return LostConnection::kReport;
}

}  // namespace

void roll_back_abandoned() {
  RVMDB_API_STATICS* st = api_statics_p;
  if (!st || process_state().connected != 'Y') return;
  const char* text = st->server_kind == SERVER_KIND_DBVAX ? "ROLLBACK WORK;" : "Rollback Tran ";
  char* buffer = make_statement_buffer(text, std::strlen(text));
  if (!buffer) return;
  int no_cursor = 0;  // the connection's own statement, on no request
  SQLLINK_REQ req{};
  req.word[0] = reinterpret_cast<intptr_t>(buffer);
  req.word[2] = reinterpret_cast<intptr_t>(&st->sqlca_p);
  req.word[4] = reinterpret_cast<intptr_t>(&no_cursor);
  st->req = req;
  call_link(SQLLINK_SENDSQL, st->req);
  st->req.word[0] = 0;
  std::free(buffer);
  ProcessState& state = process_state();
  if (state.use_since_begin) state.current_db[0] = '\0';
}

namespace {

// The statement of a transaction request in the server kind's words; null
// with the feedback set (`rc`) for a request or mode the kind has none for.
const char* transaction_text(RVMDB_HANDLE* h, int kind, int request, int begin_mode, uint32_t& rc) {
  if (kind == SERVER_KIND_DBVAX) {
    const char* text = dbvax_text(request, begin_mode);
    if (!text) rc = set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_BEGINMODE, true);
    if (text && !*text) rc = set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADSYNC);
    return text && *text ? text : nullptr;
  }
  if (kind == SERVER_KIND_SQLSRV) return sqlsrv_text(request);
  rc = set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADSYNC);
  return nullptr;
}

// Kind 0 sends on a request node of its own, freed at once; kind 8 on the
// handle's first one. The handle's current node is kept. False (buffer
// freed, `rc` set) when kind 0's node cannot be made: nothing was sent.
bool send_transaction(RVMDB_HANDLE* h, int kind, int request, char* buffer, uint32_t& rc) {
  SQLCA** sqlca_pp = api_statics_p ? &api_statics_p->sqlca_p : nullptr;
  RVMDB_SQLREQ* saved = h->cur_tsqlreq_p;
  if (kind == SERVER_KIND_DBVAX) {
    rc = create_request(h);
    if (rc != RVMDB_RC_SUCCESS) {
      std::free(buffer);
      h->cur_tsqlreq_p = saved;
      return false;
    }
    uint32_t sent = send_statement(h, sqlca_pp, buffer, lost_connection_rule(request));
    uint32_t freed = free_request(h);
    rc = sent != RVMDB_RC_SUCCESS ? sent : freed;
    if (sent != RVMDB_RC_SUCCESS) h->feedback_p->rc = sent;
  } else {
    h->cur_tsqlreq_p = h->first_tsqlreq_p;
    rc = send_statement(h, sqlca_pp, buffer, lost_connection_rule(request));
  }
  h->cur_tsqlreq_p = saved;
  return true;
}

}  // namespace

uint32_t sync_db(RVMDB_HANDLE* h, int request, int begin_mode) {
  trace(h, "\nRVSDB_SYNC_DB: request = %d\n", request);
  if (request == _RVMDB_BEGIN) trace(h, "RVSDB_SYNC_DB: begin_mode = %d\n", begin_mode);
  int kind = server_kind();
  uint32_t refused = RVMDB_RC_SUCCESS;
  const char* text = transaction_text(h, kind, request, begin_mode, refused);
  if (!text) return refused;
  size_t len = std::strlen(text);
  char* buffer = make_statement_buffer(text, len);
  if (!buffer) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  display_statement(h, text, len);
  if (h->display_mode == 'D') {
    std::free(buffer);
    return RVMDB_RC_SUCCESS;
  }
  uint32_t rc = RVMDB_RC_SUCCESS;
  if (!send_transaction(h, kind, request, buffer, rc)) return rc;
  ProcessState& state = process_state();
  if (request == _RVMDB_BEGIN) {
    state.use_since_begin = false;
  } else if (state.use_since_begin) {
    state.current_db[0] = '\0';  // the transaction's end may have undone its USE
  }
  trace(h, "\nRVSDB_SYNC_DB: return\n");
  return rc;
}

}  // namespace qx::db
