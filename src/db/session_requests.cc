/*
 * Hands out cursor numbers from a process-wide table whose slots are marked 'O' (in use) or 'C'
 * (free), and creates and frees a handle's request nodes, each holding one cursor number and one
 * link request block. create_request takes a number, allocates the node and its request block,
 * chains the node and makes it current. free_request releases the link's cursor while connected,
 * unchains the node, gives its slot back and clears the current pointer. When a step of
 * create_request fails, it gives back what it had already taken.
 */
#include "db/session_requests.h"

#include <cstdlib>
#include <cstring>

#include "db/db_trace.h"
#include "db/node_tree.h"
#include "db/results_feedback.h"
#include "db/session_link.h"
#include "db/statics.h"

namespace qx::db {

int take_cursor_number(RVMDB_HANDLE* h) {
  ProcessState& state = process_state();
  // The table is filled on first use, with every slot set to 'C' (free).
  if (state.cursor_table_size < 1) {
    std::memset(state.cursor_table, 'C', sizeof state.cursor_table);
    state.cursor_table_size = kCursorSlots;
  }
  int cursor = 0;
  // Slot 0 is never handed out, because 0 is the "none left" result, so the numbers run from 1 to
  // kCursorSlots - 1.
  for (int n = 1; n < kCursorSlots; ++n) {
    if (state.cursor_table[n] != 'O') {
      state.cursor_table[n] = 'O';
      cursor = n;
      break;
    }
  }
  trace(h, "\nRVSDB_FIND_CURSOR: return(cursor) = %d\n", cursor);
  return cursor;
}

uint32_t create_request(RVMDB_HANDLE* h) {
  auto* node = static_cast<RVMDB_SQLREQ*>(std::calloc(1, sizeof(RVMDB_SQLREQ)));
  if (!node) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  trace(h, "\nRVSDB_CREATE_TSQLREQ: handle_p->first_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(h->first_tsqlreq_p));
  node->cursor = take_cursor_number(h);
  if (node->cursor == 0) {
    // Not chained: a node without a number could only fail later.
    std::free(node);
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOCURSOR);
  }
  node->sqlreq = static_cast<SQLLINK_REQ*>(std::calloc(1, sizeof(SQLLINK_REQ)));
  if (!node->sqlreq) {
    // The number taken above is marked free again, so a later node can reuse it.
    process_state().cursor_table[node->cursor] = 'C';
    std::free(node);
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  }
  append_request_node(h, node);
  h->cur_tsqlreq_p = node;
  trace(h, "RVSDB_CREATE_TSQLREQ: new cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_CREATE_TSQLREQ: cur_tsqlreq_p->sqlreq = " QX_TRACE_PTR "\n", ptr(node->sqlreq));
  trace(h, "RVSDB_CREATE_TSQLREQ: return\n");
  return RVMDB_RC_SUCCESS;
}

namespace {

// Frees the link's cursor of a node while connected; a cursor the link
// does not know counts as freed.
uint32_t free_link_cursor(RVMDB_HANDLE* h, RVMDB_SQLREQ* node) {
  SQLLINK_REQ* req = node->sqlreq;
  if (!req || !api_statics_p || process_state().connected != 'Y') return RVMDB_RC_SUCCESS;
  req->word[4] = reinterpret_cast<intptr_t>(&node->cursor);
  req->word[1] = 0;
  req->word[0] = 0;
  trace(h, "RVSDB_FREE_CURSOR: SQLLINK(FREECURSOR,api_statics_p->req);\n");
  int result = call_with_statics(SQLLINK_FREECURSOR, *req);
  if (result == SQLLINK_RC_NOCURSOR) {
    result = SQLLINK_RC_OK;
    trace(h, "RVSDB_FREE_CURSOR: Return Code really was -3, change to SQL_OK.\n");
    trace(h, "   continued: Ignored SQI telling us that there is no \n");
    trace(h, "   continued: cursor to free up. This is OS2/Novell only\n");
  }
  return link_outcome(h, result, connection_sqlca());
}

}  // namespace

uint32_t free_request(RVMDB_HANDLE* h) {
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (!node) return RVMDB_RC_SUCCESS;
  trace(h, "\nRVSDB_FREE_CURSOR: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_FREE_CURSOR: cursor = %d\n", node->cursor);
  trace(h, "RVSDB_FREE_CURSOR: current_sqlreq_p = " QX_TRACE_PTR "\n", ptr(node->sqlreq));
  // A failure from the link does not stop the node from being unchained and freed; it is only
  // returned at the end.
  uint32_t rc = free_link_cursor(h, node);
  trace(h, "RVSDB_FREE_CURSOR: re-chain remaining RVMDB_SQLREQ nodes\n");
  unlink_request_node(h, node);
  trace(h, "RVSDB_FREE_CURSOR: prev_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node->prev_tsqlreq_p));
  trace(h, "RVSDB_FREE_CURSOR: next_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node->next_tsqlreq_p));
  trace(h, "RVSDB_FREE_CURSOR:cursor(%d)\n", node->cursor);
  ProcessState& state = process_state();
  // The range check keeps a number outside the table, such as 0, from being written.
  if (node->cursor >= 1 && node->cursor < state.cursor_table_size) state.cursor_table[node->cursor] = 'C';
  std::free(node->sqlreq);
  std::free(node);
  h->cur_tsqlreq_p = nullptr;
  return rc;
}

}  // namespace qx::db
