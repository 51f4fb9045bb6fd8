// The exported entries of the database family: argument checks, the
// connection's turn (see session_turn.h), then the internals.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db/arg_reader.h"
#include "db/node_tree.h"
#include "db/packed_text.h"
#include "db/request_entry.h"
#include "db/results_feedback.h"
#include "db/results_feedback_text.h"
#include "db/results_mapping.h"
#include "db/session_databases.h"
#include "db/session_fetch.h"
#include "db/session_requests.h"
#include "db/session_send.h"
#include "db/session_statement.h"
#include "db/session_transactions.h"
#include "db/session_turn.h"
#include "db/statics.h"
#include "db/where_comp.h"
#include "common/boundary.h"

namespace {

// A handle is usable only when it carries a feedback area, because the entries below report their
// results through that area.
bool usable(const RVMDB_HANDLE* h) { return h && h->feedback_p; }

// The turn did not come within QXI_DBLOCKWAIT: another thread's transaction
// or statement kept the connection.
uint32_t turn_timed_out(RVMDB_FEEDBACK* fb) {
  // The call gives back whatever set_feedback returns for RECOVER with the lock-timeout feedback,
  // so each entry can return it directly.
  return qx::db::set_feedback(fb, RVMDB_RC_RECOVER, RVMDB_FDBK_LOCKTIMEOUT);
}
// A null handle passes a null feedback area on to the other overload.
uint32_t turn_timed_out(RVMDB_HANDLE* h) { return turn_timed_out(h ? h->feedback_p : nullptr); }

}  // namespace

extern "C" {

QX_API uint32_t rvsdb_check_sqirc(RVMDB_HANDLE* handle, SQLCA* sqlca) try {
  // The arguments are checked before the turn is sought, so a bad call returns at once without
  // waiting for the connection.
  if (!handle || !handle->feedback_p) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  return qx::db::check_link_result(handle, sqlca, qx::db::server_kind());
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_dbvax_errs(RVMDB_HANDLE* handle, SQLCA* sqlca) try {
  if (!handle || !handle->feedback_p) return RVMDB_RC_BADCALL;
  // A null sqlca is replaced by this zero-initialised static one, so map_dbvax_error always
  // receives an area to read.
  static const SQLCA kNoSqlca{};
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  return qx::db::map_dbvax_error(handle, sqlca ? sqlca : &kNoSqlca);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API void rvsdb_callmsg(RVMDB_FEEDBACK* feedback, const void* insert, char kind) try {
  // Without a feedback area there is nowhere to put the message text, so the call does nothing.
  if (!feedback) return;
  qx::db::fill_feedback_text(feedback, insert, kind);
} QX_BOUNDARY_DOES(if (feedback) std::memset(feedback->msg, 0, sizeof feedback->msg))

QX_API uint32_t rvsdb(RVMDB_HANDLE** handle_pp, RVMDB_FEEDBACK* feedback_p, int request, ...) try {
  va_list ap;
  va_start(ap, request);
  qx::db::ArgReader args(&ap);
  // The real request code is known before anything else is looked at.
  if (request == _RVMDB_ARGV) {
    // The first variable argument is then the caller's vector. A null vector leaves reading on the
    // variable list, and the request code that follows comes from whichever source is now in use.
    if (auto* words = static_cast<const intptr_t*>(args.next_ptr())) args.use_vector(words);
    request = args.next_int();
  }
  uint32_t rc;
  {
    // The turn lives only inside this block, so it ends before va_end runs.
    qx::db::ConnectionTurn turn;
    if (turn.acquired()) {
      rc = qx::db::run_request(handle_pp, feedback_p, request, args);
    } else if (!feedback_p) {
      // With no feedback area a timeout could not be reported, so the request still goes to
      // run_request even though the turn was not acquired.
      rc = qx::db::run_request(handle_pp, feedback_p, request, args);  // its line and 99; no state touched
    } else {
      // The message area is blanked with spaces before the timeout feedback is set.
      std::memset(feedback_p->msg, ' ', sizeof feedback_p->msg);
      rc = turn_timed_out(feedback_p);
    }
  }
  va_end(ap);
  return rc;
} QX_BOUNDARY_FAILS(qx::boundary::fail_area(feedback_p, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY, nullptr))

QX_API uint32_t rvsdb_open(RVMDB_HANDLE* handle, const char* dbname) try {
  if (!usable(handle)) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  // A null database name is read as an empty one.
  return qx::db::open_database(handle, dbname ? dbname : "");
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_close(RVMDB_HANDLE* handle, const char* dbname) try {
  if (!usable(handle)) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  bool released = false;
  return qx::db::close_database(handle, dbname ? dbname : "", released);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API RVMDB_DBNODE* rvsdb_find_db(RVMDB_HANDLE* handle, RVMDB_DBNODE* parent, RVMDB_DBNODE* node,
                                   const char* dbname) try {
  // This entry has no return code, so a null name and a timeout both give a null node and set no
  // feedback.
  if (!dbname) return nullptr;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return nullptr;
  return qx::db::add_db_node_or_fail(handle, parent, node, dbname);
} QX_BOUNDARY_FAILS((qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY), nullptr))

QX_API RVMDB_DBNODE* rvsdb_delete_db(RVMDB_HANDLE* handle, RVMDB_DBNODE* root, const char* dbname) try {
  // A null name or a timeout returns the root unchanged, so the caller's tree stays as it was.
  if (!dbname) return root;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return root;
  return qx::db::delete_db_node(handle, root, dbname, nullptr);
} QX_BOUNDARY_FAILS(root)

QX_API uint32_t rvsdb_sql(RVMDB_HANDLE* handle, RVMDB_QUALIFIER* rootqual_p, int bfr_size, int nbr_of_values) try {
  if (!usable(handle) || !rootqual_p) {
    // Every refusal frees the qualifier chain here, so the caller must not use rootqual_p after a
    // refused call.
    qx::db::free_chain(rootqual_p);
    return RVMDB_RC_BADCALL;
  }
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) {
    qx::db::free_chain(rootqual_p);
    return turn_timed_out(handle);
  }
  return qx::db::build_and_send(handle, rootqual_p, bfr_size, nbr_of_values);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_ptoa(RVMDB_HANDLE* handle, const RVMDB_DECDESC* decdesc, char* out) try {
  // The conversion needs no turn and no handle. The handle serves only to report a failed
  // conversion, and only when it is usable.
  if (!decdesc || !out) return RVMDB_RC_BADCALL;
  if (qx::db::packed_to_text(*decdesc, out)) return RVMDB_RC_SUCCESS;
  if (usable(handle)) qx::db::set_feedback(handle, RVMDB_RC_RECOVER, RVMDB_FDBK_DECIMAL);
  return RVMDB_RC_RECOVER;
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API char* BldWhereComp(char* where, const char* column, const char* value, const char* op, int flags) try {
  // A null where area is refused here, while BldWhereCompN below passes where on to the internals
  // with the caller's capacity without checking it.
  if (!where) return nullptr;
  // The caller vouches for the room; at most what a C string can hold.
  return qx::db::append_where_comparison(where, SIZE_MAX / 2, column, value, op, flags);
} QX_BOUNDARY_FAILS(nullptr)

QX_API char* BldWhereCompN(char* where, size_t capacity, const char* column, const char* value, const char* op,
                           int flags) try {
  return qx::db::append_where_comparison(where, capacity, column, value, op, flags);
} QX_BOUNDARY_FAILS(nullptr)

QX_API uint32_t rvsdb_create_tsqlreq(RVMDB_HANDLE* handle) try {
  if (!usable(handle)) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  return qx::db::create_request(handle);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API int rvsdb_find_cursor(RVMDB_HANDLE* handle) try {
  // This entry does not check that the handle is usable, and a timeout gives cursor number 0 with
  // no feedback set.
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return 0;
  return qx::db::take_cursor_number(handle);
} QX_BOUNDARY_FAILS(0)

QX_API uint32_t rvsdb_free_cursor(RVMDB_HANDLE* handle) try {
  if (!usable(handle)) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  return qx::db::free_request(handle);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_call_sendsql(RVMDB_HANDLE* handle, SQLCA** sqlca_pp, char* buffer) try {
  if (!usable(handle) || !buffer) {
    // The buffer is freed on every refusal, including the null case, where std::free does nothing,
    // so the caller must not use it again after a refused call.
    std::free(buffer);
    return RVMDB_RC_BADCALL;
  }
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) {
    std::free(buffer);
    return turn_timed_out(handle);
  }
  return qx::db::send_statement(handle, sqlca_pp, buffer);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_fetch(RVMDB_HANDLE* handle, RVMDB_HOSTVAR_NODE* first_hostvar_p) try {
  // A fetch needs a current request through tsqlreq_pp. Without one, or on a timeout, the
  // host-variable list is freed before returning.
  if (!usable(handle) || !handle->tsqlreq_pp || !*handle->tsqlreq_pp) {
    qx::db::free_hostvar_list(first_hostvar_p);
    return RVMDB_RC_BADCALL;
  }
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) {
    qx::db::free_hostvar_list(first_hostvar_p);
    return turn_timed_out(handle);
  }
  return qx::db::fetch_row(handle, first_hostvar_p, true);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

QX_API uint32_t rvsdb_sync_db(RVMDB_HANDLE* handle, int request, int begin_mode) try {
  // request and begin_mode are passed unchanged to sync_db once the turn is held.
  if (!usable(handle)) return RVMDB_RC_BADCALL;
  qx::db::ConnectionTurn turn;
  if (!turn.acquired()) return turn_timed_out(handle);
  return qx::db::sync_db(handle, request, begin_mode);
} QX_BOUNDARY_FAILS(qx::boundary::fail_handle(handle, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY))

}  // extern "C"
