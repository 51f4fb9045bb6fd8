#include "db/session_send.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "db/db_trace.h"
#include "db/node_tree.h"
#include "db/results_feedback.h"
#include "db/session_databases.h"
#include "db/session_link.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// The length field of a statement that the link reads to its NUL.
constexpr uint16_t kLengthToNul = 0xFFFF;
// The length field in front of a statement's text.
constexpr size_t kLengthField = sizeof(uint16_t);
// A trace line of a displayed statement.
constexpr size_t kDisplayWidth = 78;

// Whether a statement text is a USE of its own: the connection's database
// is then no longer known.
bool starts_with_use(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  return (text[0] == 'U' || text[0] == 'u') && (text[1] == 'S' || text[1] == 's') &&
         (text[2] == 'E' || text[2] == 'e') && (text[3] == ' ' || text[3] == '\t' || text[3] == '\n');
}

uint32_t send_on_request(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, bool keep = false,
                         const SQLLINK_VALUES* values = nullptr);

void clear_feedback(RVMDB_FEEDBACK* fb) {
  fb->rc = RVMDB_RC_SUCCESS;
  fb->fdbk = RVMDB_FDBK_NORMAL;
  std::memset(fb->msg, ' ', sizeof fb->msg);
}

}  // namespace

char* make_statement_buffer(const char* text, size_t len) {
  auto* buffer = static_cast<char*>(std::malloc(kLengthField + len + 1));
  if (!buffer) return nullptr;
  uint16_t field = len >= kLengthToNul ? kLengthToNul : static_cast<uint16_t>(len);
  std::memcpy(buffer, &field, kLengthField);
  std::memcpy(buffer + kLengthField, text, len);
  buffer[kLengthField + len] = '\0';
  return buffer;
}

void display_statement(const RVMDB_HANDLE* h, const char* text, size_t len) {
  if ((h->display_mode != 'Y' && h->display_mode != 'D') || !h->trace_fp) return;
  const char* sep = process_state().separator;
  size_t at = 0;
  for (; len - at >= kDisplayWidth; at += kDisplayWidth) std::fprintf(h->trace_fp, "%.78s%s", text + at, sep);
  if (at < len) std::fprintf(h->trace_fp, "%.*s%s%s", static_cast<int>(len - at), text + at, sep, sep);
  std::fflush(h->trace_fp);
}

void set_connection_database(const char* name) {
  char* current = process_state().current_db;
  size_t n = strnlen(name, sizeof process_state().current_db - 1);
  std::memcpy(current, name, n);
  current[n] = '\0';
}

uint32_t select_database(RVMDB_HANDLE* h) {
  if (!h->open_db_p) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  std::string name = db_node_name(h->open_db_p);
  ProcessState& state = process_state();
  if (name == state.current_db) return RVMDB_RC_SUCCESS;
  std::string text = "USE " + name;
  char* buffer = make_statement_buffer(text.data(), text.size());
  if (!buffer) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  state.current_db[0] = '\0';  // unknown until the USE succeeds
  uint32_t rc = send_on_request(h, api_statics_p ? &api_statics_p->sqlca_p : nullptr, buffer);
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
    if (starts_with_use(buffer + kLengthField)) {
      process_state().current_db[0] = '\0';
      process_state().use_since_begin = true;
    } else if (uint32_t rc = select_database(h); rc != RVMDB_RC_SUCCESS) {
      return rc;
    }
  }
  return send_on_request(h, sqlca_pp, buffer, true, values);
}

}  // namespace

uint32_t send_statement(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, LostConnection lost,
                        const SQLLINK_VALUES* values) {
  if (!buffer) return send_on_request(h, sqlca_pp, buffer);
  // Freed on every way out, an allocation failure in the result mapping too.
  std::unique_ptr<char, void (*)(void*)> owned(buffer, std::free);
  bool was_in_transaction = transaction_open();
  uint32_t rc = select_and_send(h, sqlca_pp, buffer, values);
  // A lost connection is made again once: outside a transaction the
  // statement then runs on the new one; inside one the transaction is
  // gone, and only its end or a new BEGIN may go on.
  bool retry = h->feedback_p->fdbk == RVMDB_FDBK_CONNLOST && api_statics_p && h->open_db_p &&
               (lost != LostConnection::kReport || !was_in_transaction);
  if (retry && reconnect(h) == RVMDB_RC_SUCCESS) {
    clear_feedback(h->feedback_p);
    rc = lost == LostConnection::kTransactionGone ? RVMDB_RC_SUCCESS : select_and_send(h, sqlca_pp, buffer, values);
  }
  return rc;
}

namespace {

uint32_t send_on_request(RVMDB_HANDLE* h, SQLCA** sqlca_pp, char* buffer, bool keep,
                         const SQLLINK_VALUES* values) {
  std::unique_ptr<char, void (*)(void*)> owned(keep ? nullptr : buffer, std::free);
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (!node || node->cursor == 0 || !api_statics_p) {
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOCURSOR);
  }
  SQLLINK_REQ* req = node->sqlreq;
  req->word[0] = reinterpret_cast<intptr_t>(buffer);
  req->word[1] = reinterpret_cast<intptr_t>(values);
  req->word[2] = reinterpret_cast<intptr_t>(sqlca_pp);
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
  req->word[0] = 0;
  req->word[1] = 0;
  uint32_t rc = link_outcome(h, result, sqlca_pp ? *sqlca_pp : nullptr);
  trace(h, "RVSDB_CALL_SENDSQL: free(buffer_p) and return.\n");
  return rc;
}

}  // namespace
}  // namespace qx::db
