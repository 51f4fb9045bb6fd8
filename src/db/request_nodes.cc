/*
 * Sends statement texts and fetches rows through the SQL link on a handle's request nodes. Each
 * node holds a number from the process-wide cursor table and a five-word link request.
 * create_request chains a node and makes it current, send_statement and send_on_request fill the
 * words and call SENDSQL, fetch_row copies a row out of the node's SQLDA, and free_request frees
 * the link's cursor and unchains the node. Before a statement, the connection is switched by USE
 * to the handle's database, which is remembered in process_state().current_db, and a lost
 * connection is made again once.
 */
#include "db/request_nodes.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "db/db_registry.h"
#include "db/db_trace.h"
#include "db/link_loader.h"
#include "db/request_feedback.h"
#include "db/result_mapping.h"
#include "db/statics.h"

namespace qx::db {

uint32_t link_outcome(RVMDB_HANDLE* h, int result, const SQLCA* sqlca) {
  // Success leaves the feedback as it is; any other result is stored as the feedback code before
  // check_link_result reads it together with the SQLCA.
  if (result == SQLLINK_RC_OK) return RVMDB_RC_SUCCESS;
  h->feedback_p->rc = static_cast<uint32_t>(result);
  return check_link_result(h, sqlca);
}

namespace {

// The two-byte length field saturates at this value: a text of 70000 bytes carries 0xFFFF and is
// bounded only by its closing NUL.
constexpr uint16_t kLengthToNul = 0xFFFF;

SQLCA* connection_sqlca() { return api_statics_p ? api_statics_p->sqlca_p : nullptr; }

// A request that has not sent yet has no SQLCA address: the connection's.
int call_with_statics(int operation, const SQLLINK_REQ& req) {
  // The link is handed the copy in the statics, not the node's own request words.
  api_statics_p->req = req;
  if (!api_statics_p->req.word[2]) api_statics_p->req.word[2] = reinterpret_cast<intptr_t>(&api_statics_p->sqlca_p);
  return call_link(operation, api_statics_p->req);
}

}  // namespace

// Frees each node of a heap-built list; fetch_row calls it only for a list it was told it owns.
void free_hostvar_list(RVMDB_HOSTVAR_NODE* list) {
  while (list) {
    RVMDB_HOSTVAR_NODE* next = list->next;
    std::free(list);
    list = next;
  }
}

char* make_statement_buffer(const char* text, size_t len) {
  // The layout is two length bytes in host order, then the text, then a NUL, so 5 text bytes make
  // an 8-byte buffer; the caller frees it with std::free.
  auto* buffer = static_cast<char*>(std::malloc(len + 3));
  if (!buffer) return nullptr;
  uint16_t field = len >= kLengthToNul ? kLengthToNul : static_cast<uint16_t>(len);
  std::memcpy(buffer, &field, 2);
  std::memcpy(buffer + 2, text, len);
  buffer[len + 2] = '\0';
  return buffer;
}

void display_statement(const RVMDB_HANDLE* h, const char* text, size_t len) {
  // Only display modes Y and D show statements, and only while a trace file is open.
  if ((h->display_mode != 'Y' && h->display_mode != 'D') || !h->trace_fp) return;
  const char* sep = process_state().separator;
  size_t at = 0;
  // Full 78-character pieces end with one separator and the remainder with two: 100 characters
  // print as 78 and then 22, while exactly 156 print as two pieces and no blank line.
  for (; len - at >= 78; at += 78) std::fprintf(h->trace_fp, "%.78s%s", text + at, sep);
  if (at < len) std::fprintf(h->trace_fp, "%.*s%s%s", static_cast<int>(len - at), text + at, sep, sep);
  std::fflush(h->trace_fp);
}

int take_cursor_number(RVMDB_HANDLE* h) {
  ProcessState& state = process_state();
  // The table is filled with C on first use, which marks every slot free.
  if (state.cursor_table_size < 1) {
    std::memset(state.cursor_table, 'C', sizeof state.cursor_table);
    state.cursor_table_size = kCursorSlots;
  }
  int cursor = 0;
  // Slot 0 is never handed out, so 0 means no free slot; the first slot not marked O is taken.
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
    // The cursor number goes back to the table, since the node never reaches the chain.
    process_state().cursor_table[node->cursor] = 'C';
    std::free(node);
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  }
  // The node goes at the chain's end and becomes the handle's current request, which
  // send_on_request sends on.
  if (!h->first_tsqlreq_p) {
    h->first_tsqlreq_p = node;
  } else {
    RVMDB_SQLREQ* last = h->first_tsqlreq_p;
    while (last->next_tsqlreq_p) last = last->next_tsqlreq_p;
    last->next_tsqlreq_p = node;
    node->prev_tsqlreq_p = last;
  }
  h->cur_tsqlreq_p = node;
  trace(h, "RVSDB_CREATE_TSQLREQ: new cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_CREATE_TSQLREQ: cur_tsqlreq_p->sqlreq = " QX_TRACE_PTR "\n", ptr(node->sqlreq));
  trace(h, "RVSDB_CREATE_TSQLREQ: return\n");
  return RVMDB_RC_SUCCESS;
}

namespace {

// The database name of a node, NUL-ended.
std::string node_database(const RVMDB_DBNODE* node) {
  return std::string(node->dbname, strnlen(node->dbname, sizeof node->dbname));
}

// Whether a statement text is a USE of its own: the connection's database
// is then no longer known.
bool starts_with_use(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  // Matches USE in any case after leading blanks when a space, tab or newline follows; USER, or
  // USE followed by a carriage return, does not count.
  return (text[0] == 'U' || text[0] == 'u') && (text[1] == 'S' || text[1] == 's') &&
         (text[2] == 'E' || text[2] == 'e') && (text[3] == ' ' || text[3] == '\t' || text[3] == '\n');
}

uint32_t send_on_request(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, bool keep = false,
                         const SQLLINK_VALUES* values = nullptr);

// Whether the link's last call left a transaction open.
bool transaction_open() {
  // Reads the transaction flag the link left in the connection's SQLCA; with no statics or no
  // SQLCA, there is no transaction.
  return api_statics_p && api_statics_p->sqlca_p && api_statics_p->sqlca_p->sqlerrd[SQLCA_TXN_OPEN] != 0;
}

void clear_feedback(RVMDB_FEEDBACK* fb) {
  fb->rc = RVMDB_RC_SUCCESS;
  fb->fdbk = RVMDB_FDBK_NORMAL;
  std::memset(fb->msg, ' ', sizeof fb->msg);
}

}  // namespace

void set_connection_database(const char* name) {
  char* current = process_state().current_db;
  // The name is cut to the field's width minus one, so it always ends with its NUL.
  size_t n = strnlen(name, sizeof process_state().current_db - 1);
  std::memcpy(current, name, n);
  current[n] = '\0';
}

uint32_t select_database(RVMDB_HANDLE* h) {
  if (!h->open_db_p) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  std::string name = node_database(h->open_db_p);
  ProcessState& state = process_state();
  // A USE is sent only when the connection is in another database or an unknown one.
  if (name == state.current_db) return RVMDB_RC_SUCCESS;
  std::string text = "USE " + name;
  char* buffer = make_statement_buffer(text.data(), text.size());
  if (!buffer) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  state.current_db[0] = '\0';  // unknown until the USE succeeds
  // The USE goes out on the handle's current request with the connection's SQLCA, and
  // send_on_request frees the buffer.
  uint32_t rc = send_on_request(h, api_statics_p ? &api_statics_p->sqlca_p : nullptr, buffer);
  // Set whatever the outcome, so the transaction's end forgets the current database.
  state.use_since_begin = true;
  if (rc == RVMDB_RC_SUCCESS) set_connection_database(name.c_str());
  return rc;
}

namespace {

// Selects the handle's database and sends; keeps the buffer.
uint32_t select_and_send(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, const SQLLINK_VALUES* values) {
  // Every statement runs in its handle's database, whichever database the
  // connection was last switched to.
  if (h->open_db_p && api_statics_p && h->display_mode != 'D') {
    // buffer + 2 skips the length field. After a caller's own USE, the connection's database is
    // unknown, so the next statement switches again.
    if (starts_with_use(buffer + 2)) {
      process_state().current_db[0] = '\0';
      process_state().use_since_begin = true;
    } else if (uint32_t rc = select_database(h); rc != RVMDB_RC_SUCCESS) {
      return rc;
    }
  }
  // keep is true because the buffer belongs to send_statement, which may send it a second time.
  return send_on_request(h, sqlca_pp, buffer, true, values);
}

}  // namespace

uint32_t send_statement(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, LostConnection lost,
                        const SQLLINK_VALUES* values) {
  // A null buffer skips both the database switch and the retry.
  if (!buffer) return send_on_request(h, sqlca_pp, buffer);
  // Freed on every way out, an allocation failure in the result mapping too.
  std::unique_ptr<char, void (*)(void*)> owned(buffer, std::free);
  // Taken before the send, as the transaction state the statement started in.
  bool was_in_transaction = transaction_open();
  uint32_t rc = select_and_send(h, sqlca_pp, buffer, values);
  // A lost connection is made again once: outside a transaction the
  // statement then runs on the new one; inside one the transaction is
  // gone, and only its end or a new BEGIN may go on.
  bool retry = h->feedback_p->fdbk == RVMDB_FDBK_CONNLOST && api_statics_p && h->open_db_p &&
               (lost != LostConnection::kReport || !was_in_transaction);
  // A failed reconnect keeps the first outcome, and a second lost connection is returned without
  // another try.
  if (retry && reconnect(h) == RVMDB_RC_SUCCESS) {
    clear_feedback(h->feedback_p);
    // kTransactionGone ends the call with success and sends nothing on the new connection.
    rc = lost == LostConnection::kTransactionGone ? RVMDB_RC_SUCCESS : select_and_send(h, sqlca_pp, buffer, values);
  }
  return rc;
}

namespace {

uint32_t send_on_request(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, bool keep,
                         const SQLLINK_VALUES* values) {
  // Without keep, the buffer is freed on every return, the early failure included.
  std::unique_ptr<char, void (*)(void*)> owned(keep ? nullptr : buffer, std::free);
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (!node || node->cursor == 0 || !api_statics_p) {
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOCURSOR);
  }
  SQLLINK_REQ* req = node->sqlreq;
  req->word[0] = reinterpret_cast<intptr_t>(buffer);
  req->word[1] = reinterpret_cast<intptr_t>(values);
  req->word[2] = reinterpret_cast<intptr_t>(sqlca_pp);
  // Words 3 and 4 point into the node, so the link can set its SQLDA and read its cursor number; a
  // null word 2 is filled in by call_with_statics.
  req->word[3] = reinterpret_cast<intptr_t>(&node->sqlda);
  req->word[4] = reinterpret_cast<intptr_t>(&node->cursor);
  trace(h, "\nRVSDB_CALL_SENDSQL: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_CALL_SENDSQL: cursor = %d\n", node->cursor);
  trace(h, "RVSDB_CALL_SENDSQL: current_sqlreq_p = " QX_TRACE_PTR "\n", ptr(req));
  trace(h, "RVSDB_CALL_SENDSQL: sqlca_pp = " QX_TRACE_PTR "\n", ptr(sqlca_pp));
  trace(h, "RVSDB_CALL_SENDSQL: sqlca = " QX_TRACE_PTR "\n", ptr(sqlca_pp ? *sqlca_pp : nullptr));
  trace(h, "RVSDB_CALL_SENDSQL: sqlda = " QX_TRACE_PTR "\n", ptr(node->sqlda));
  trace(h, "RVSDB_CALL_SENDSQL: current_sqlreq_p->data.text = " QX_TRACE_PTR "\n", ptr(buffer));
  trace(h, "RVSDB_CALL_SENDSQL: SQLLINK(SENDSQL,api_statics_p->req);\n");
  int result = call_with_statics(SQLLINK_SENDSQL, *req);
  // The text and values do not outlive this call, so their words are cleared; words 2 to 4 stay
  // for a later fetch or free on the node.
  req->word[0] = 0;
  req->word[1] = 0;
  uint32_t rc = link_outcome(h, result, sqlca_pp ? *sqlca_pp : nullptr);
  trace(h, "RVSDB_CALL_SENDSQL: free(buffer_p) and return.\n");
  return rc;
}

}  // namespace

uint32_t free_request(RVMDB_HANDLE* h) {
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (!node) return RVMDB_RC_SUCCESS;
  uint32_t rc = RVMDB_RC_SUCCESS;
  SQLLINK_REQ* req = node->sqlreq;
  trace(h, "\nRVSDB_FREE_CURSOR: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_FREE_CURSOR: cursor = %d\n", node->cursor);
  trace(h, "RVSDB_FREE_CURSOR: current_sqlreq_p = " QX_TRACE_PTR "\n", ptr(req));
  // Without a live connection there is no link cursor to free, but the node is still unchained and
  // freed.
  if (req && api_statics_p && process_state().connected == 'Y') {
    req->word[4] = reinterpret_cast<intptr_t>(&node->cursor);
    req->word[1] = 0;
    req->word[0] = 0;
    trace(h, "RVSDB_FREE_CURSOR: SQLLINK(FREECURSOR,api_statics_p->req);\n");
    int result = call_with_statics(SQLLINK_FREECURSOR, *req);
    // A link that reports no such cursor counts as freed.
    if (result == SQLLINK_RC_NOCURSOR) {
      result = SQLLINK_RC_OK;
      trace(h, "RVSDB_FREE_CURSOR: Return Code really was -3, change to SQL_OK.\n");
      trace(h, "   continued: Ignored SQI telling us that there is no \n");
      trace(h, "   continued: cursor to free up. This is OS2/Novell only\n");
    }
    rc = link_outcome(h, result, connection_sqlca());
  }
  trace(h, "RVSDB_FREE_CURSOR: re-chain remaining RVMDB_SQLREQ nodes\n");
  // The node leaves the chain whether or not the link freed its cursor.
  RVMDB_SQLREQ* prev = node->prev_tsqlreq_p;
  RVMDB_SQLREQ* next = node->next_tsqlreq_p;
  if (prev) prev->next_tsqlreq_p = next;
  if (next) next->prev_tsqlreq_p = prev;
  if (h->first_tsqlreq_p == node) h->first_tsqlreq_p = next;
  trace(h, "RVSDB_FREE_CURSOR: prev_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(prev));
  trace(h, "RVSDB_FREE_CURSOR: next_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(next));
  trace(h, "RVSDB_FREE_CURSOR:cursor(%d)\n", node->cursor);
  ProcessState& state = process_state();
  // The slot is marked free again only for a number inside the table.
  if (node->cursor >= 1 && node->cursor < state.cursor_table_size) state.cursor_table[node->cursor] = 'C';
  std::free(req);
  std::free(node);
  // The handle has no current request afterwards, so callers set one again.
  h->cur_tsqlreq_p = nullptr;
  return rc;
}

namespace {

// Copies one column of the current row into a host variable; false for a
// type (or a size) that cannot go there.
bool copy_column(RVMDB_HANDLE* h, const SQLVAR& var, void* host) {
  trace(h, "RVSDB_FETCH: sqlvarn->sqltype = %d\n", var.sqltype);
  // The caller gives a host variable of the layout the column type expects, with room for the
  // bytes copied.
  const auto* data = static_cast<const unsigned char*>(var.sqldata);
  switch (var.sqltype) {
    case 448:
    case 456: {
      auto* hv = static_cast<RVMDB_VARCHAR_HV*>(host);
      // The 16-bit length cannot tell a longer value: refused, never cut.
      if (var.sqldatalen > 0xFFFF) return false;
      uint16_t len;
      // The length is the first two bytes of the column data, in host order, and the text follows
      // them.
      std::memcpy(&len, data, 2);
      hv->len = len;
      if (len) std::memcpy(hv->data_p, data + 2, len);
      trace(h, "RVSDB_FETCH: varchar_p->data_p = " QX_TRACE_PTR "\n", ptr(hv->data_p));
      trace(h, "RVSDB_FETCH: varchar_p->len = %2.2d\n", hv->len);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata+2 = %.*s\n", static_cast<int>(len), data + 2);
      return true;
    }
    case 452:
    case 1:
      // These types copy sqllen bytes as they stand, with no length in front.
      std::memcpy(host, data, var.sqllen);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata = %.*s\n", static_cast<int>(var.sqllen), data);
      return true;
    case 480:
    case 496:
    case 497:
    case 500:
      std::memcpy(host, data, var.sqllen);
      trace(h, "RVSDB_FETCH: sqlvarn->sqlvlen.sqllen = %d\n", var.sqllen);
      return true;
    case 484: {
      auto* desc = static_cast<RVMDB_DECDESC*>(host);
      // sqllen packs the precision in its low byte and the scale in its high byte: 0x0207 gives
      // precision 7 and scale 2.
      desc->precision = static_cast<uint8_t>(var.sqllen & 0xFF);
      desc->scale = static_cast<uint8_t>(var.sqllen >> 8);
      // An odd precision fills its bytes exactly with the sign half byte, so 7 digits take 4
      // bytes; an even one has a spare half byte, so 8 digits take 5.
      const int bytes = desc->precision % 2 ? (desc->precision + 1) / 2 : desc->precision / 2 + 1;
      std::memcpy(desc->data_p, data, bytes);
      trace(h, "RVSDB_FETCH: decdesc_p->precision = %x\n", desc->precision);
      trace(h, "RVSDB_FETCH: decdesc_p->scale = %x\n", desc->scale);
      trace(h, "RVSDB_FETCH: decdesc_p->data_p = " QX_TRACE_PTR "\n", ptr(desc->data_p));
      trace(h, "RVSDB_FETCH: decimal_len.lword = %d\n", bytes);
      return true;
    }
    case 501: {
      auto* hv = static_cast<RVMDB_BINARY_HV*>(host);
      // sqllen is 16 bits; the row's full length is in sqldatalen.
      uint32_t len = var.sqldatalen < 0 ? 0 : static_cast<uint32_t>(var.sqldatalen);
      hv->len = len;
      if (len) std::memcpy(hv->data_p, data, len);
      trace(h, "RVSDB_FETCH: sqlvarn->sqldata = %d\n", static_cast<int>(len));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

uint32_t fetch_row(RVMDB_HANDLE* h, RVMDB_HOSTVAR_NODE* list, bool owned) {
  // The row comes from the cursor the caller named through tsqlreq_pp, not from the current
  // request.
  RVMDB_SQLREQ* node = *h->tsqlreq_pp;
  uint32_t rc = RVMDB_RC_SUCCESS;
  trace(h, "\nRVSDB_FETCH: first_hostvar_p = " QX_TRACE_PTR "\n", ptr(list));
  trace(h, "RVSDB_FETCH: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_FETCH: current_sqlreq_p = " QX_TRACE_PTR "\n", ptr(node->sqlreq));
  trace(h, "RVSDB_FETCH: sqlda = " QX_TRACE_PTR "\n", ptr(node->sqlda));
  trace(h, "RVSDB_FETCH: SQLLINK(FETCHROW,api_statics_p->req);\n");
  int result = api_statics_p ? call_with_statics(SQLLINK_FETCHROW, *node->sqlreq) : SQLLINK_RC_NOCURSOR;
  // A missing cursor after any reconnect in the process is reported as a lost connection the
  // caller can recover from.
  if (result == SQLLINK_RC_NOCURSOR && process_state().reconnects > 0) {
    // The cursor went with a lost connection.
    rc = set_feedback(h, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST);
  } else if (result != SQLLINK_RC_OK) {
    rc = link_outcome(h, result, connection_sqlca());
  } else if (node->sqlda) {
    const SQLDA* da = node->sqlda;
    RVMDB_HOSTVAR_NODE* hv = list;
    // Columns and host variables pair in order and stop at the shorter of the two: extra columns
    // stay unread, extra host variables stay untouched, and a null list copies nothing.
    for (int i = 0; i < da->sqld && hv; ++i, hv = hv->next) {
      const SQLVAR& var = da->sqlvar[i];
      if (h->trace_mode == 'C') {
        trace(h, "\nRVSDB_FETCH: hv_p->host_variable = " QX_TRACE_PTR "\n", ptr(hv->host_variable));
        trace(h, "RVSDB_FETCH: sqlvarn = " QX_TRACE_PTR "\n", ptr(&var));
        trace(h, "RVSDB_FETCH: sqlvarn->sqlnamevar = %.*s\n", var.sqlnamel < 0 || var.sqlnamel > 30 ? 0 : var.sqlnamel,
              var.sqlnamec);
      }
      if (!hv->host_variable) continue;  // nowhere to put this column
      if (!copy_column(h, var, hv->host_variable)) {
        // Columns before the refused one are already copied; the rest are not.
        rc = set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_COLTYPE);
        break;
      }
      trace(h, "RVSDB_FETCH: hv_p = " QX_TRACE_PTR "\n", ptr(hv->next));
    }
  }
  trace(h, "RVSDB_FETCH: free host_variable nodes and return.\n");
  // Only a list this function was told it owns is freed; any other list stays with its caller.
  if (owned) free_hostvar_list(list);
  return rc;
}

namespace {

const char* dbvax_text(int request, int mode) {
  switch (request) {
    case _RVMDB_BEGIN:
      switch (mode) {
        case 1: return "BEGIN WORK TRANSIENT;";
        case 2: return "BEGIN WORK;";
        case 3: return "BEGIN WORK MULTI TRANSIENT;";
        case 4: return "BEGIN WORK MULTI;";
        // Any other begin mode gives null, which sync_db turns into a bad call.
        default: return nullptr;
      }
    case _RVMDB_COMMIT: return "COMMIT WORK;";
    case _RVMDB_ROLLBACK: return "ROLLBACK WORK;";
    // An empty text marks a request without a transaction statement, which sync_db refuses.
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
  // Runs outside any handle: the rollback goes straight to the link on cursor 0 with the
  // connection's SQLCA, and its result is not checked.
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
  // A USE inside the abandoned transaction may have been undone, so the current database is
  // forgotten.
  if (state.use_since_begin) state.current_db[0] = '\0';
}

uint32_t sync_db(RVMDB_HANDLE* h, int request, int begin_mode) {
  trace(h, "\nRVSDB_SYNC_DB: request = %d\n", request);
  if (request == _RVMDB_BEGIN) trace(h, "RVSDB_SYNC_DB: begin_mode = %d\n", begin_mode);
  int kind = server_kind();
  const char* text;
  if (kind == SERVER_KIND_DBVAX) {
    text = dbvax_text(request, begin_mode);
    // A begin mode outside 1 to 4 is a bad call, and an unknown request is a failed sync.
    if (!text) return set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_BEGINMODE, true);
    if (!*text) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADSYNC);
  } else if (kind == SERVER_KIND_SQLSRV) {
    text = sqlsrv_text(request);
  } else {
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADSYNC);
  }
  size_t len = std::strlen(text);
  char* buffer = make_statement_buffer(text, len);
  if (!buffer) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  // The statement is shown before the D check, so display mode D lists it without sending it.
  display_statement(h, text, len);
  if (h->display_mode == 'D') {
    std::free(buffer);
    return RVMDB_RC_SUCCESS;
  }
  uint32_t rc;
  SQLCA** sqlca_pp = api_statics_p ? &api_statics_p->sqlca_p : nullptr;
  RVMDB_SQLREQ* saved = h->cur_tsqlreq_p;
  if (kind == SERVER_KIND_DBVAX) {
    // This server kind gets a request node of its own for each transaction statement, freed right
    // after the send.
    rc = create_request(h);
    if (rc != RVMDB_RC_SUCCESS) {
      std::free(buffer);
      h->cur_tsqlreq_p = saved;
      return rc;
    }
    uint32_t sent = send_statement(h, sqlca_pp, buffer, lost_connection_rule(request));
    uint32_t freed = free_request(h);
    rc = sent != RVMDB_RC_SUCCESS ? sent : freed;
    // A failure of the free cannot replace the send's code in the feedback.
    if (sent != RVMDB_RC_SUCCESS) h->feedback_p->rc = sent;
  } else {
    // The other server kind sends on the handle's first request, the connection's own.
    h->cur_tsqlreq_p = h->first_tsqlreq_p;
    rc = send_statement(h, sqlca_pp, buffer, lost_connection_rule(request));
  }
  // The caller's current request is restored, since create_request and free_request both moved it.
  h->cur_tsqlreq_p = saved;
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
