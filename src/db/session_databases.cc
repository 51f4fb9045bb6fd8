#include "db/session_databases.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/logical.h"
#include "db/db_trace.h"
#include "db/link_loader.h"
#include "db/node_tree.h"
#include "db/results_feedback.h"
#include "db/results_feedback_text.h"
#include "db/session_link.h"
#include "db/session_requests.h"
#include "db/session_send.h"
#include "db/session_statement.h"
#include "db/session_transactions.h"
#include "db/statics.h"
#include "msg/msg_internal.h"
#include "qx/msg.h"

namespace qx::db {
namespace {

constexpr const char* kReportSource = "common\\src\\rvsdb";
constexpr int kConnectReportLine = 4341;
// The characters of a server's text that go into the connect report.
constexpr size_t kReportedServerText = 70;

// Wipes a secret before its memory goes back to the heap.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = '\0';
  s.clear();
}

// DEBUG_RVSDB_CLOSE stops in the debugger, but only when one is attached:
// the trap would otherwise end the process.
void break_when_debugged() {
  if (!std::getenv("DEBUG_RVSDB_CLOSE")) return;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      if (std::atoi(line.c_str() + 10) != 0) std::raise(SIGTRAP);
      return;
    }
  }
}

// The DBNAME text takes two names; the feedback lookup formats one.
void set_name_mismatch(RVMDB_FEEDBACK* fb, const char* given, const std::string& open) {
  fb->rc = RVMDB_RC_FAILURE;
  fb->fdbk = RVMDB_FDBK_DBNAME;
  char area[RVMDB_MSG_LEN + 1] = {};
  intptr_t inserts[QX_MSG_INSERTS] = {reinterpret_cast<intptr_t>(given), reinterpret_cast<intptr_t>(open.c_str())};
  qx::msg::lookup_message(fb->fdbk, area, RVMDB_MSG_LEN, inserts);
  std::string_view text = qx::msg::trimmed_area(area, RVMDB_MSG_LEN);
  std::memset(fb->msg, ' ', sizeof fb->msg);
  std::memcpy(fb->msg, text.data(), text.size() < sizeof fb->msg ? text.size() : sizeof fb->msg);
}

// A plain identifier of at most 32 characters: an ASCII letter or '_',
// then letters, digits and '_' (a file name and a schema name alike).
bool is_database_name(const char* name) {
  size_t n = strnlen(name, kDbNameField + 1);
  if (n == 0 || n > kDbNameField) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (size_t i = 1; i < n; ++i) {
    if (!letter(name[i]) && !(name[i] >= '0' && name[i] <= '9')) return false;
  }
  return true;
}

// The statics and their root node, made at the first open.
uint32_t prepare_statics(RVMDB_HANDLE* h, const char* dbname) {
  if (api_statics_p) return RVMDB_RC_SUCCESS;
  if (!create_statics()) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  api_statics_p->rootdb_p = add_db_node_or_fail(h, nullptr, nullptr, dbname);
  if (!api_statics_p->rootdb_p) {
    release_statics();
    return h->feedback_p->rc;
  }
  trace(h, "\nRVSDB_OPEN: 1st time through, create api_statics structure.\n");
  trace(h, "RVSDB_OPEN: api_statics_p = " QX_TRACE_PTR "\n", ptr(api_statics_p));
  trace(h, "RVSDB_OPEN: api_statics_p->rootdb_p = " QX_TRACE_PTR "\n", ptr(api_statics_p->rootdb_p));
  return RVMDB_RC_SUCCESS;
}

// The node the handle opens: the current database's when the name is its
// own, else a new node in the tree. Null (feedback set) without memory.
RVMDB_DBNODE* database_node(RVMDB_HANDLE* h, RVMDB_API_STATICS* st, const char* dbname) {
  RVMDB_DBNODE* node = st->current_db_p ? st->current_db_p : st->rootdb_p;
  if (node && compare_db_name(dbname, node) == 0) return node;
  if (!st->rootdb_p) return st->rootdb_p = add_db_node_or_fail(h, nullptr, nullptr, dbname);
  return add_db_node_or_fail(h, nullptr, st->rootdb_p, dbname);
}

// Server kind 8's connect text, "server,user,password", from the logicals;
// false without QXI_DBSERVER.
bool make_connect_text(std::string& text) {
  std::optional<std::string> server = logical_value("QXI_DBSERVER");
  if (!server) return false;
  std::optional<std::string> user = logical_value("QXI_DBUID");
  std::optional<std::string> password = logical_value("QXI_DBPWD");
  // No built-in password: without QXI_DBPWD none is sent.
  text = *server + "," + (user ? *user : std::string("qxdb")) + "," + (password ? *password : "");
  if (password) wipe(*password);
  return true;
}

// A refused connect: the server's text to the report, its number to the
// feedback.
uint32_t report_connect_failure(RVMDB_HANDLE* h, const RVMDB_API_STATICS* st) {
  SQLCA none{};
  const SQLCA* ca = st->sqlca_p ? st->sqlca_p : &none;
  size_t n = ca->sqlerrml < 0 ? 0 : ca->sqlerrml > static_cast<int>(kReportedServerText) ? kReportedServerText : static_cast<size_t>(ca->sqlerrml);
  std::string text(ca->sqlerrtxt, n);
  const intptr_t server_text[] = {reinterpret_cast<intptr_t>(text.c_str())};
  qx::msg::report(kConnectReportLine, kReportSource, RVMDB_FDBK_SERVERMSG, QX_MSGF_LINE, server_text);
  h->feedback_p->rc = RVMDB_RC_FAILURE;
  h->feedback_p->fdbk = RVMDB_FDBK_NOCONNECT;
  int32_t native = ca->sqlerrd[0];
  fill_feedback_text(h->feedback_p, &native, RVMDB_INSERT_LONG);
  return RVMDB_RC_FAILURE;
}

// The first open makes the process's connection, in `node`'s database,
// unless it is connected already; the connect text is wiped once used.
uint32_t connect_first(RVMDB_HANDLE* h, RVMDB_API_STATICS* st, RVMDB_DBNODE* node, const SQLLINK_REQ& req,
                       std::string& connect_text) {
  st->req = req;
  if (process_state().connected == 'Y') return RVMDB_RC_SUCCESS;
  int result = call_link(SQLLINK_CONNECT, st->req);
  wipe(connect_text);
  st->req.word[4] = 0;
  node->sqlca_p = st->sqlca_p;
  if (result == SQLLINK_RC_NOLINK) return link_outcome(h, result, st->sqlca_p);
  if (result != SQLLINK_RC_OK) return report_connect_failure(h, st);
  st->current_db_p = node;
  process_state().connected = 'Y';
  set_connection_database(db_node_name(node).c_str());
  if (st->max_cursors == 0) {
    st->req.word[0] = 0;
    int cursors = call_link(SQLLINK_CURSORS, st->req);
    st->max_cursors = cursors > SQLLINK_MAX_CURSORS ? SQLLINK_MAX_CURSORS : cursors;
  }
  return RVMDB_RC_SUCCESS;
}

// Takes the handle off its database node; the node goes with its last user.
void leave_database(RVMDB_HANDLE* h, RVMDB_API_STATICS* st, RVMDB_DBNODE* node, const char* dbname) {
  trace(h, "\nRVSDB_CLOSE: *dbname_p = %s\n", dbname);
  trace(h, "RVSDB_CLOSE: handle_p->open_db_p = " QX_TRACE_PTR "\n", ptr(node));
  trace(h, "RVSDB_CLOSE: handle_p->open_db_p->nbr_users = %d\n", node->nbr_users);
  trace(h, "RVSDB_CLOSE: sqlca_p = " QX_TRACE_PTR "\n", ptr(st ? st->sqlca_p : nullptr));
  trace(h, "RVSDB_CLOSE: cur_tsqlreq_p = " QX_TRACE_PTR "\n", ptr(h->cur_tsqlreq_p));
  trace(h, "RVSDB_CLOSE: current_sqlreq_p = " QX_TRACE_PTR "\n",
        ptr(h->cur_tsqlreq_p ? h->cur_tsqlreq_p->sqlreq : nullptr));
  --node->nbr_users;
  if (st) --st->open_count;
  if (node->nbr_users <= 0 && st) {
    // The handle's own node goes, not another of the same name.
    st->rootdb_p = delete_db_node(h, st->rootdb_p, dbname, node);
    if (st->current_db_p == node) st->current_db_p = nullptr;
  }
  h->open_db_p = nullptr;
}

// Frees the handle's request nodes, last first, then the handle; the
// outcome of the last free.
uint32_t free_handle(RVMDB_HANDLE* h) {
  trace(h, "RVSDB_CLOSE: free RVMDB_SQLREQ nodes.\n");
  uint32_t rc = RVMDB_RC_SUCCESS;
  while (RVMDB_SQLREQ* last = last_request_node(h)) {
    h->cur_tsqlreq_p = last;
    rc = free_request(h);
  }
  trace(h, "RVSDB_CLOSE: free handle and return.\n");
  if (h->trace_fp) std::fclose(h->trace_fp);
  std::memset(h->handle_id, 0, sizeof h->handle_id);
  std::free(h);
  return rc;
}

// The last close ends the connection and frees the statics; a failed
// disconnect is reported in `fb` (the handle is gone by then).
uint32_t disconnect_last(RVMDB_API_STATICS* st, RVMDB_FEEDBACK* fb, uint32_t rc) {
  if (process_state().connected == 'Y') {
    static const char kAbort[] = "ABRT";
    st->req.word[0] = reinterpret_cast<intptr_t>(kAbort);
    st->req.word[2] = reinterpret_cast<intptr_t>(&st->sqlca_p);
    int result = call_link(SQLLINK_DISCONNECT, st->req);
    if (result == SQLLINK_RC_NOLINK) {
      RVMDB_HANDLE gone{};
      gone.feedback_p = fb;
      rc = link_outcome(&gone, result, st->sqlca_p);
    } else if (result != SQLLINK_RC_OK) {
      fb->rc = rc = RVMDB_RC_FAILURE;
      fb->fdbk = RVMDB_FDBK_DISCONNECT;
      int32_t native = st->sqlca_p ? st->sqlca_p->sqlerrd[0] : 0;
      fill_feedback_text(fb, &native, RVMDB_INSERT_LONG);
    }
  }
  free_db_tree(st->rootdb_p);
  release_statics();
  return rc;
}

}  // namespace

RVMDB_DBNODE* add_db_node_or_fail(RVMDB_HANDLE* h, RVMDB_DBNODE* parent, RVMDB_DBNODE* node, const char* dbname) {
  RVMDB_DBNODE* added = add_db_node(h, parent, node, dbname);
  if (!added) set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  return added;
}

uint32_t open_database(RVMDB_HANDLE* h, const char* dbname) {
  // Refused, never cut: two long names would otherwise open one database.
  if (!is_database_name(dbname)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADDBNAME);
  if (uint32_t rc = prepare_statics(h, dbname); rc != RVMDB_RC_SUCCESS) return rc;
  RVMDB_API_STATICS* st = api_statics_p;
  if (uint32_t rc = create_request(h); rc != RVMDB_RC_SUCCESS) return rc;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  RVMDB_DBNODE* node = database_node(h, st, dbname);
  if (!node) return h->feedback_p->rc;
  trace(h, "RVSDB_OPEN: current_db_p = " QX_TRACE_PTR "\n", ptr(node));

  SQLLINK_REQ req{};
  req.word[2] = reinterpret_cast<intptr_t>(&st->sqlca_p);
  req.word[3] = reinterpret_cast<intptr_t>(&h->first_tsqlreq_p->sqlda);
  req.word[0] = reinterpret_cast<intptr_t>(node);
  std::string connect_text;
  if (st->server_kind == SERVER_KIND_SQLSRV) {
    if (!make_connect_text(connect_text)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOCONNECT);
    req.word[4] = reinterpret_cast<intptr_t>(connect_text.c_str());
  }
  if (st->open_count == 0) {
    if (uint32_t rc = connect_first(h, st, node, req, connect_text); rc != RVMDB_RC_SUCCESS) return rc;
  }
  wipe(connect_text);

  ++node->nbr_users;
  ++st->open_count;
  h->open_db_p = node;
  if (st->server_kind == SERVER_KIND_DBVAX) return sync_db(h, _RVMDB_BEGIN, 1);
  return send_use(h);
}

uint32_t reconnect(RVMDB_HANDLE* h) {
  RVMDB_API_STATICS* st = api_statics_p;
  if (!st || !h->open_db_p || !h->first_tsqlreq_p) {
    return set_feedback(h, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST);
  }
  static const char kAbort[] = "ABRT";
  SQLLINK_REQ req{};
  req.word[0] = reinterpret_cast<intptr_t>(kAbort);
  req.word[2] = reinterpret_cast<intptr_t>(&st->sqlca_p);
  call_link(SQLLINK_DISCONNECT, req);  // the server has ended the session already
  process_state().current_db[0] = '\0';
  req = SQLLINK_REQ{};
  req.word[0] = reinterpret_cast<intptr_t>(h->open_db_p);
  req.word[2] = reinterpret_cast<intptr_t>(&st->sqlca_p);
  req.word[3] = reinterpret_cast<intptr_t>(&h->first_tsqlreq_p->sqlda);
  int result = call_link(SQLLINK_CONNECT, req);
  trace(h, "\nRVSDB_RECONNECT: result = %d\n", result);
  if (result != SQLLINK_RC_OK) return set_feedback(h, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST);
  h->open_db_p->sqlca_p = st->sqlca_p;
  set_connection_database(db_node_name(h->open_db_p).c_str());
  ++process_state().reconnects;
  return RVMDB_RC_SUCCESS;
}

uint32_t close_database(RVMDB_HANDLE* h, const char* dbname, bool& released) {
  released = false;
  break_when_debugged();
  RVMDB_FEEDBACK* fb = h->feedback_p;
  RVMDB_API_STATICS* st = api_statics_p;
  RVMDB_DBNODE* node = h->open_db_p;
  if (!node) {
    trace(h,
          "\nRVSDB_CLOSE: No database node pointer in handle; assume bad database open and bypass database "
          "close.\n");
  } else if (compare_db_name(dbname, node) != 0) {
    set_name_mismatch(fb, dbname, db_node_name(node));
    return fb->rc;
  } else {
    leave_database(h, st, node, dbname);
  }
  uint32_t rc = free_handle(h);
  released = true;
  if (st && st->open_count <= 0) rc = disconnect_last(st, fb, rc);
  return rc;
}

}  // namespace qx::db
