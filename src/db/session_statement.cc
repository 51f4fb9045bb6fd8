#include "db/session_statement.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "db/db_trace.h"
#include "db/node_tree.h"
#include "db/results_feedback.h"
#include "db/session_requests.h"
#include "db/session_send.h"
#include "db/statement_text.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// A statement buffer above this capacity is not kept for the next one.
constexpr size_t kKeptCapacity = 1u << 20;

// The composer's steps as the call trace shows them.
class TraceObserver final : public StatementObserver {
 public:
  explicit TraceObserver(const RVMDB_HANDLE* h) : h_(h) {}
  void where_before_strip(const std::string& where) override {
    trace(h_, "\nRVSDB_SQL: Where Clause Strip  In = %s\n", where.c_str());
  }
  void where_after_strip(const std::string& where) override {
    trace(h_, "\nRVSDB_SQL: Where Clause Strip Out = %s\n", where.c_str());
  }
  void record_written(const char* text, size_t len, const std::string& so_far) override {
    trace(h_, "\nRVSDB_SQL: text = %.*s\n", static_cast<int>(len), text ? text : "");
    trace(h_, "RVSDB_SQL: buffer+2 = %s\n", so_far.c_str());
  }
  void record_done(const char* position, const char* end, const RVMDB_QUALIFIER* next) override {
    trace(h_, "RVSDB_SQL: text = " QX_TRACE_PTR "\n", ptr(position));
    trace(h_, "RVSDB_SQL: end_of_buffer = " QX_TRACE_PTR "\n", ptr(end));
    trace(h_, "RVSDB_SQL: qualifier_p = " QX_TRACE_PTR "\n", ptr(next));
  }
  void refused_as_too_long(const char* position, const char* end) override {
    trace(h_, "\nRVSDB_SQL_ERRTN: text = " QX_TRACE_PTR ", end_of_buffer = " QX_TRACE_PTR "\n", ptr(position),
          ptr(end));
  }

 private:
  const RVMDB_HANDLE* h_;
};

// What the composed statement leads to: refused, or sent with its values
// typed beside it when every value has its entry (a SELECT never binds).
uint32_t send_composed(RVMDB_HANDLE* h, const StatementOutcome& outcome, const std::string& text,
                       const RVMDB_QUALIFIER* root, int nbr_of_values, SQLLINK_VALUE* typed) {
  if (outcome.too_long) return set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_TOOLONG, true);
  // The link reads a long statement to its NUL: a NUL inside would cut it.
  if (outcome.nul_inside) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULVALUE);
  bool is_select = root->request == _RVMDB_SELECT;
  SQLLINK_VALUES values{{'Q', 'X', 'V', 'B'}, nbr_of_values, typed};
  bool carry = typed && outcome.values_placed == nbr_of_values && nbr_of_values > 0 && !is_select;
  return send_text(h, text, is_select, carry ? &values : nullptr);
}

}  // namespace

uint32_t send_use(RVMDB_HANDLE* h) { return select_database(h); }

uint32_t send_text(RVMDB_HANDLE* h, std::string_view text, bool new_request, const SQLLINK_VALUES* values) {
  display_statement(h, text.data(), text.size());
  if (h->display_mode == 'D') return RVMDB_RC_SUCCESS;
  char* buffer = make_statement_buffer(text.data(), text.size());
  if (!buffer) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  if (!new_request) {
    RVMDB_SQLREQ* saved = h->cur_tsqlreq_p;
    h->cur_tsqlreq_p = h->first_tsqlreq_p;
    uint32_t rc = send_statement(h, api_statics_p ? &api_statics_p->sqlca_p : nullptr, buffer, LostConnection::kReport, values);
    h->cur_tsqlreq_p = saved;
    return rc;
  }
  uint32_t rc = create_request(h);
  if (rc != RVMDB_RC_SUCCESS) {
    std::free(buffer);
    return rc;
  }
  send_use(h);
  // Its outcome is not the request's.
  h->feedback_p->rc = RVMDB_RC_SUCCESS;
  h->feedback_p->fdbk = RVMDB_FDBK_NORMAL;
  std::memset(h->feedback_p->msg, ' ', sizeof h->feedback_p->msg);
  return send_statement(h, &api_statics_p->sqlca_p, buffer);
}

uint32_t build_and_send(RVMDB_HANDLE* h, RVMDB_QUALIFIER* root, long long bfr_size, int nbr_of_values,
                        SQLLINK_VALUE* typed, bool free_after) {
  // The chain is freed on every way out, an allocation failure part way too,
  // when it is the caller's to free.
  std::unique_ptr<RVMDB_QUALIFIER, void (*)(RVMDB_QUALIFIER*)> owned(free_after ? root : nullptr, free_chain);
  trace(h, "\nRVSDB_SQL: rootqual_p = " QX_TRACE_PTR "\n", ptr(root));
  trace(h, "RVSDB_SQL: first_clause = %d\n", root->request);
  trace(h, "RVSDB_SQL: bfr_size = %lld\n", bfr_size);
  trace(h, "RVSDB_SQL: nbr_of_values = %d\n", nbr_of_values);
  thread_local std::string statement;
  // Only a caller's chain may hold a NUL: the requests checked their values.
  StatementInput in{root, statement_room(bfr_size), nbr_of_values, server_kind(), free_after, typed};
  TraceObserver observer(h);
  StatementOutcome outcome = compose_statement(in, statement, tracing(h) ? &observer : nullptr);
  uint32_t rc = send_composed(h, outcome, statement, root, nbr_of_values, typed);
  if (statement.capacity() > kKeptCapacity) std::string().swap(statement);  // a huge one is not kept
  trace(h, "RVSDB_SQL: free(rootqual_p) and return(rc)\n");
  trace(h, "RVSDB_SQL: return\n");
  return rc;
}

}  // namespace qx::db
