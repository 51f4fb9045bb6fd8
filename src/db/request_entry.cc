/*
 * Runs one database request from the caller. run_request resets the feedback area and checks the
 * handle pointer and its id. It then either builds a new handle for an open or dispatches on the
 * request code to the cursor, statement, transaction, close and display handlers. A handle's trace
 * file comes from the logical QX_RVSDBDSQL, opened at open or when a display or trace mode is
 * first asked for. After each request, a failure's feedback is traced and the trace file is
 * flushed.
 */
#include "db/request_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/logical.h"
#include "db/db_trace.h"
#include "db/request_statements.h"
#include "db/results_feedback.h"
#include "db/session_databases.h"
#include "db/session_transactions.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// Written to stderr when a display or trace mode is asked for but no trace file can be opened;
// both modes then fall back to N.
constexpr const char* kPleaseSetTrace =
    "RVSDB: PLEASE point the QX_RVSDBDSQL logical to the desired output file, so that the trace information may be "
    "written.\n";

FILE* open_trace_file() {
  std::optional<std::string> path = logical_value("QX_RVSDBDSQL");
  if (!path || path->empty()) return nullptr;
  return std::fopen(path->c_str(), "w+");
}

uint32_t request_open(RVMDB_HANDLE** handle_pp, RVMDB_FEEDBACK* fb, ArgReader& args) {
  const char* dbname = args.next_text();
  const char* calling_pgm = args.next_text();
  auto* h = static_cast<RVMDB_HANDLE*>(std::calloc(1, sizeof(RVMDB_HANDLE)));
  if (!h) return set_feedback(fb, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  *handle_pp = h;
  std::memcpy(h->handle_id, RVMDB_HANDLE_ID, sizeof h->handle_id);
  // The program name is space-padded to eight characters and NUL-ended: ABC becomes ABC followed
  // by five spaces.
  std::memset(h->calling_pgm, ' ', 8);
  std::memcpy(h->calling_pgm, calling_pgm, strnlen(calling_pgm, 8));
  h->calling_pgm[8] = '\0';
  h->display_mode = 'N';
  h->trace_mode = 'N';
  h->feedback_p = fb;
  // A trace file found at open turns on both the call trace and the statement display.
  if ((h->trace_fp = open_trace_file())) {
    h->trace_mode = 'C';
    h->display_mode = 'Y';
    process_state().separator = "\n";
  }
  return open_database(h, dbname);
}

uint32_t request_dispsql(RVMDB_HANDLE* h, ArgReader& args) {
  const char* mode = args.next_text();
  trace(h, "\nRVSDB: request = _RVMDB_DISPSQL = %s\n", mode);
  // Only the first character counts: B turns on both, C only the trace, D, N and Y set the display
  // alone, and anything else turns both off.
  switch (mode[0]) {
    case 'B': h->display_mode = 'Y', h->trace_mode = 'C'; break;
    case 'C': h->display_mode = 'N', h->trace_mode = 'C'; break;
    case 'D':
    case 'N':
    case 'Y': h->display_mode = mode[0], h->trace_mode = 'N'; break;
    default: h->display_mode = 'N', h->trace_mode = 'N';
  }
  bool wanted = h->display_mode == 'Y' || h->display_mode == 'D' || h->trace_mode == 'C';
  // A trace file once open is kept; only a handle without one tries the logical again.
  if (wanted && !h->trace_fp) {
    if ((h->trace_fp = open_trace_file())) {
      process_state().separator = "\n";
    } else {
      h->display_mode = 'N';
      h->trace_mode = 'N';
      std::fputs(kPleaseSetTrace, stderr);
    }
  }
  return RVMDB_RC_SUCCESS;
}

uint32_t request_close(RVMDB_HANDLE** handle_pp, RVMDB_HANDLE* h, ArgReader& args) {
  const char* dbname = args.next_text();
  trace(h, "\nRVSDB: request = _RVMDB_CLOSE\n");
  bool released = false;
  uint32_t rc = close_database(h, dbname, released);
  // Also after a failed disconnect: the handle is gone either way.
  if (released) *handle_pp = nullptr;
  return rc;
}

uint32_t dispatch(RVMDB_HANDLE** handle_pp, RVMDB_HANDLE* h, int request, ArgReader& args) {
  switch (request) {
    case _RVMDB_BEGIN: {
      int mode = args.next_int();
      trace(h, "\nRVSDB: request = _RVMDB_BEGIN\n");
      return sync_db(h, _RVMDB_BEGIN, mode);
    }
    case _RVMDB_COMMIT:
      trace(h, "\nRVSDB: request = _RVMDB_COMMIT\n");
      return sync_db(h, _RVMDB_COMMIT, 0);
    case _RVMDB_ROLLBACK:
      trace(h, "\nRVSDB: request = _RVMDB_ROLLBACK\n");
      return sync_db(h, _RVMDB_ROLLBACK, 0);
    case _RVMDB_OPEN_CURSOR: return request_open_cursor(h, args);
    case _RVMDB_FETCH: return request_fetch(h, args);
    case _RVMDB_CLOSE_CURSOR: return request_close_cursor(h, args);
    case _RVMDB_DELETE_FROM: return request_delete(h, args);
    case _RVMDB_INSERT_INTO:
    case _RVMDB_UPDATE: return request_insert_update(h, request, args);
    case _RVMDB_EXECUTE: return request_execute(h, args);
    case _RVMDB_CLOSE: return request_close(handle_pp, h, args);
    case _RVMDB_DISPSQL: return request_dispsql(h, args);
    default: return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADREQUEST);
  }
}

}  // namespace

uint32_t run_request(RVMDB_HANDLE** handle_pp, RVMDB_FEEDBACK* fb, int request, ArgReader& args) {
  if (!fb) {
    std::fputs("Database API called without FEEDBACK area address.\n", stderr);
    // With no feedback area there is nowhere to report, so the return code 99 alone carries the
    // failure.
    return 99;
  }
  // The feedback is reset before any check, so every outcome below starts from success with a
  // blank message.
  fb->rc = RVMDB_RC_SUCCESS;
  fb->fdbk = RVMDB_FDBK_NORMAL;
  std::memset(fb->msg, ' ', sizeof fb->msg);
  if (!handle_pp) return set_feedback(fb, RVMDB_RC_BADCALL, RVMDB_FDBK_BADHANDLE, true);
  if (request == _RVMDB_OPEN) {
    request_open(handle_pp, fb, args);
  } else {
    RVMDB_HANDLE* h = *handle_pp;
    // A pointer whose handle_id does not match is refused before any other field is read.
    if (!h || std::memcmp(h->handle_id, RVMDB_HANDLE_ID, sizeof h->handle_id) != 0) {
      return set_feedback(fb, RVMDB_RC_BADCALL, RVMDB_FDBK_BADHANDLE, true);
    }
    // The feedback address is renewed on every call, since each call may pass its own area.
    h->feedback_p = fb;
    trace(h, "\nRVSDB: handle_p = " QX_TRACE_PTR "\n", ptr(h));
    trace(h, "RVSDB: handle_p->calling_pgm = %s\n", h->calling_pgm);
    trace(h, "RVSDB: feedback_p = " QX_TRACE_PTR "\n", ptr(fb));
    dispatch(handle_pp, h, request, args);
  }
  // Read again: an open has just set the handle, and a released close has nulled it, so a freed
  // handle is never traced or flushed.
  RVMDB_HANDLE* h = *handle_pp;
  if (fb->rc != RVMDB_RC_SUCCESS && h && h->trace_mode == 'C') {
    trace(h, "\nRVSDB: feedback_p->rc = %d\n", static_cast<int>(fb->rc));
    trace(h, "RVSDB: feedback_p->fdbk = %d\n", static_cast<int>(fb->fdbk));
    trace(h, "RVSDB: feedback_p->msg =\n");
    trace(h, "%78.78s\n", std::string(fb->msg, sizeof fb->msg).c_str());
  }
  if (h && h->trace_fp) std::fflush(h->trace_fp);
  return fb->rc;  // the feedback holds the last outcome
}

}  // namespace qx::db
