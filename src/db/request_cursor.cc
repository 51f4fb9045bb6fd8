// The cursor requests of rvsdb: open (a SELECT from its clauses), fetch,
// close, and a caller's own statement text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii.h"

#include "db/db_trace.h"
#include "db/node_tree.h"
#include "db/request_chain.h"
#include "db/request_rows.h"
#include "db/request_statements.h"
#include "db/results_feedback.h"
#include "db/session_fetch.h"
#include "db/session_requests.h"
#include "db/session_statement.h"
#include "db/statement_keywords.h"
#include "db/statics.h"

namespace qx::db {
namespace {

uint32_t take_cursor_address(RVMDB_HANDLE* h, ArgReader& args, bool need_cursor) {
  h->tsqlreq_pp = static_cast<RVMDB_SQLREQ**>(args.next_ptr());
  if (!h->tsqlreq_pp || (need_cursor && !*h->tsqlreq_pp)) {
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  }
  return RVMDB_RC_SUCCESS;
}

// Whether a cursor is one of this handle's own requests (not its first).
bool own_cursor(const RVMDB_HANDLE* h, const RVMDB_SQLREQ* cursor) {
  for (const RVMDB_SQLREQ* n = h->first_tsqlreq_p ? h->first_tsqlreq_p->next_tsqlreq_p : nullptr; n;
       n = n->next_tsqlreq_p) {
    if (n == cursor) return true;
  }
  return false;
}

// A fetch's host variables, read up to _RVMDB_END. The list lives on the
// stack up to a row's usual width; longer ones continue on the heap.
class HostVariables {
 public:
  HostVariables() = default;
  HostVariables(const HostVariables&) = delete;
  HostVariables& operator=(const HostVariables&) = delete;
  ~HostVariables() { free_hostvar_list(heap_); }

  // False when memory runs out.
  bool read(void* first, ArgReader& args) {
    RVMDB_HOSTVAR_NODE* last = nullptr;
    for (void* hv = first;; ++count_) {
      RVMDB_HOSTVAR_NODE* node = count_ < kStackNodes
                                     ? &stack_nodes_[count_]
                                     : static_cast<RVMDB_HOSTVAR_NODE*>(std::calloc(1, sizeof *node));
      if (!node) return false;
      if (count_ >= kStackNodes) {
        *heap_tail_ = node;
        heap_tail_ = &node->next;
      }
      node->host_variable = hv;
      node->next = nullptr;
      if (last) last->next = node;
      last = node;
      if (args.next_int() == _RVMDB_END) return true;
      hv = args.next_ptr();
    }
  }
  RVMDB_HOSTVAR_NODE* first() { return &stack_nodes_[0]; }

 private:
  static constexpr int kStackNodes = 32;
  RVMDB_HOSTVAR_NODE stack_nodes_[kStackNodes];
  RVMDB_HOSTVAR_NODE* heap_ = nullptr;
  RVMDB_HOSTVAR_NODE** heap_tail_ = &heap_;
  int count_ = 0;
};

// Transaction control and the choice of database are the library's own:
// they go through their requests, so that the library knows the state its
// connection is in.
bool library_controls(std::string_view text) {
  size_t i = 0;
  for (;;) {
    while (i < text.size() && qx::ascii::is_space(text[i])) ++i;
    if (text.compare(i, 2, "--") == 0) {
      size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? text.size() : nl + 1;
    } else if (text.compare(i, 2, "/*") == 0) {
      size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else {
      break;
    }
  }
  size_t end = i;
  while (end < text.size() && (qx::ascii::is_alpha(text[end]) || text[end] == '_')) ++end;
  std::string word;
  for (size_t k = i; k < end; ++k) word += qx::ascii::to_upper(text[k]);
  for (const char* w : {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "USE"}) {
    if (word == w) return true;
  }
  return false;
}

}  // namespace

uint32_t request_execute(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_EXECUTE\n");
  auto** cursor_pp = static_cast<RVMDB_SQLREQ**>(args.next_ptr());
  const char* text = args.next_text();
  auto* count_p = static_cast<int32_t*>(args.next_ptr());
  if (cursor_pp) *cursor_pp = nullptr;
  trace(h, "RVSDB: statement = %s\n", text);
  if (library_controls(text)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADREQUEST);
  if (!cursor_pp || h->display_mode == 'D') {
    uint32_t rc = send_text(h, text, false);
    if (rc == RVMDB_RC_SUCCESS && h->display_mode != 'D') rows_to(count_p);
    return rc;
  }
  RVMDB_SQLREQ* before = h->cur_tsqlreq_p;
  uint32_t rc = send_text(h, text, true);
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (node == before || !own_cursor(h, node)) return rc;
  if (rc == RVMDB_RC_SUCCESS) rows_to(count_p);
  if (rc == RVMDB_RC_SUCCESS && node->sqlda && node->sqlda->sqld > 0) {
    *cursor_pp = node;
    return rc;
  }
  // No rows to read (or a failure): the node goes, the outcome stays.
  RVMDB_FEEDBACK outcome = *h->feedback_p;
  free_request(h);
  *h->feedback_p = outcome;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  return rc;
}

uint32_t request_open_cursor(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_OPEN_CURSOR\n");
  if (uint32_t rc = take_cursor_address(h, args, false); rc != RVMDB_RC_SUCCESS) return rc;
  trace(h, "RVSDB: handle_p->tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  *h->tsqlreq_pp = nullptr;
  if (args.next_int() != _RVMDB_SELECT) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOSELECT);
  Chain chain;
  const char* list = args.next_text();
  size_t len = std::strlen(list);
  RVMDB_QUALIFIER* root = chain.add(_RVMDB_SELECT, list, len);
  if (!root) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  long long size = root_room(_RVMDB_SELECT, len);
  trace(h, "_RVMDB_SELECT: rootqual_p = " QX_TRACE_PTR "\n", ptr(root));
  trace(h, "_RVMDB_SELECT: rootqual_p->text = %s\n", list);
  trace(h, "_RVMDB_SELECT: rootqual_p->len_of_text = %d\n", root->len_of_text);
  trace(h, "_RVMDB_SELECT: bfr_size = %lld\n", size);
  for (int code = args.next_int(); code != _RVMDB_END; code = args.next_int()) {
    if (!is_select_clause(code)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCLAUSE);
    const char* text = args.next_text();
    RVMDB_QUALIFIER* q = chain.add(code, text, std::strlen(text));
    if (!q) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    size += clause_room(code, static_cast<size_t>(q->len_of_text));
    trace(h, "\n_RVMDB_SELECT: qualifier_p->request = %d\n", code);
    trace(h, "_RVMDB_SELECT: qualifier_p->text = %s\n", text);
    trace(h, "_RVMDB_SELECT: qualifier_p->len_of_text = %d\n", q->len_of_text);
  }
  RVMDB_SQLREQ* before = h->cur_tsqlreq_p;
  uint32_t rc = build_and_send(h, chain.root(), size, 0, nullptr, false);
  // A cursor exists only when the builder made a new request for it (not in
  // display mode D); a failed one is still the caller's to close.
  if (h->cur_tsqlreq_p != before && own_cursor(h, h->cur_tsqlreq_p)) *h->tsqlreq_pp = h->cur_tsqlreq_p;
  return rc;
}

uint32_t request_fetch(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_FETCH\n");
  if (h->display_mode == 'D') return RVMDB_RC_SUCCESS;
  if (uint32_t rc = take_cursor_address(h, args, true); rc != RVMDB_RC_SUCCESS) return rc;
  if (!own_cursor(h, *h->tsqlreq_pp)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  h->cur_tsqlreq_p = *h->tsqlreq_pp;
  trace(h, "RVSDB: tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  trace(h, "RVSDB: *tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(*h->tsqlreq_pp));
  int code = args.next_int();
  // No host variable at all: the row is only read into the cursor's SQLDA.
  if (code == _RVMDB_END) return fetch_row(h, nullptr, false);
  if (code != _RVMDB_HOSTVAR) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOHOSTVAR);
  void* first = args.next_ptr();
  if (!first) return set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_NOHOSTVAR1, true);
  HostVariables list;
  if (!list.read(first, args)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  return fetch_row(h, list.first(), false);
}

uint32_t request_close_cursor(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_CLOSE_CURSOR\n");
  if (h->display_mode == 'D') return RVMDB_RC_SUCCESS;
  if (uint32_t rc = take_cursor_address(h, args, true); rc != RVMDB_RC_SUCCESS) return rc;
  // The connection's own request is no cursor: freeing it would cut the handle off.
  if (!own_cursor(h, *h->tsqlreq_pp)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  trace(h, "RVSDB: handle_p->tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  h->cur_tsqlreq_p = *h->tsqlreq_pp;
  uint32_t rc = free_request(h);
  *h->tsqlreq_pp = nullptr;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  return rc;
}

}  // namespace qx::db
