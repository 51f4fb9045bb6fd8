#include "db/statement_builder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "db/db_trace.h"
#include "db/request_feedback.h"
#include "db/request_nodes.h"
#include "db/statics.h"
#include "db/where_strip.h"

namespace qx::db {
namespace {

// The statement text with its room fixed up front: every write checks
// that it fits, and a write that does not fit spoils the whole text.
class BoundedText {
 public:
  // The text is written into `buffer` (cleared), whose room stays from call
  // to call.
  BoundedText(size_t room, std::string& buffer) : room_(room), text_(buffer) {
    text_.clear();
    if (room < (1u << 20)) text_.reserve(room);
  }
  void put(const char* p, size_t n) {
    if (overflow_ || n > room_ - text_.size()) {
      overflow_ = true;
      return;
    }
    text_.append(p, n);
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void drop_last_blank() {
    if (!text_.empty() && text_.back() == ' ') text_.pop_back();
  }
  bool overflow() const { return overflow_; }
  const std::string& text() const { return text_; }
  // Where the next write goes and where the room ends, as the trace shows them.
  const char* position() const { return text_.data() + text_.size(); }
  const char* end() const { return text_.data() + room_; }

 private:
  size_t room_;
  std::string& text_;
  bool overflow_ = false;
};

const char* keyword(int code) {
  switch (code) {
    case _RVMDB_SELECT: return "SELECT ";
    case _RVMDB_FROM: return "FROM ";
    case _RVMDB_GROUP_BY: return "GROUP BY ";
    case _RVMDB_HAVING: return "HAVING ";
    case _RVMDB_ORDER_BY: return "ORDER BY ";
    case _RVMDB_UPDATE: return "UPDATE ";
    case _RVMDB_DELETE_FROM: return "DELETE FROM ";
    case _RVMDB_INSERT_INTO: return "INSERT INTO ";
    default: return "";
  }
}

size_t text_length(const RVMDB_QUALIFIER* q) {
  if (!q->text || q->len_of_text <= 0) return 0;
  return static_cast<size_t>(q->len_of_text);
}

}  // namespace

void free_chain(RVMDB_QUALIFIER* root) {
  while (root) {
    RVMDB_QUALIFIER* next = root->next;
    if (root->request == _RVMDB_VALUE) std::free(root->text);
    std::free(root);
    root = next;
  }
}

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
  // The room of the original buffer less its two length bytes; the text
  // and its terminator must fit it, and so must the NUL.
  if (bfr_size < 0) bfr_size = 0;
  thread_local std::string statement;
  BoundedText out(static_cast<size_t>(bfr_size) + 4 - 2 - 1, statement);
  bool flag = false;
  bool nul_inside = false;
  int values_left = nbr_of_values;
  int value_index = 0;
  for (RVMDB_QUALIFIER* q = root; q && !out.overflow(); q = q->next) {
    size_t len = text_length(q);
    std::string stripped;
    const char* text = q->text;
    if (q->request == _RVMDB_WHERE) {
      stripped.assign(q->text ? q->text : "", len);
      trace(h, "\nRVSDB_SQL: Where Clause Strip  In = %s\n", stripped.c_str());
      bool left = strip_where(stripped);
      trace(h, "\nRVSDB_SQL: Where Clause Strip Out = %s\n", stripped.c_str());
      if (!left) continue;  // no keyword, and no blank for an empty clause
      out.put("WHERE ");
      text = stripped.c_str();
      len = stripped.size();
    } else if (q->request == _RVMDB_SET) {
      if (!flag) out.put("SET ");
      flag = true;
    } else if (q->request == _RVMDB_VALUE) {
      if (root->request == _RVMDB_INSERT_INTO && !flag) out.put("VALUES (");
      if (root->request == _RVMDB_INSERT_INTO) flag = true;
    } else {
      out.put(keyword(q->request));
    }
    // The requests' own chains hold no NUL (their values were checked);
    // a chain handed to rvsdb_sql may.
    if (free_after && len && std::memchr(text, '\0', len)) nul_inside = true;
    if (typed && q->request == _RVMDB_VALUE && value_index < nbr_of_values) {
      typed[value_index].offset = static_cast<int32_t>(out.text().size());
      typed[value_index].length = static_cast<int32_t>(len);
      ++value_index;
    }
    if (len) out.put(text, len);
    trace(h, "\nRVSDB_SQL: text = %.*s\n", static_cast<int>(len), text ? text : "");
    trace(h, "RVSDB_SQL: buffer+2 = %s\n", out.text().c_str());
    if (q->request == _RVMDB_VALUE) {
      if (values_left > 1) out.put(",");
      --values_left;
    }
    out.put(" ");
    trace(h, "RVSDB_SQL: text = " QX_TRACE_PTR "\n", ptr(out.position()));
    trace(h, "RVSDB_SQL: end_of_buffer = " QX_TRACE_PTR "\n", ptr(out.end()));
    trace(h, "RVSDB_SQL: qualifier_p = " QX_TRACE_PTR "\n", ptr(q->next));
  }
  uint32_t rc = RVMDB_RC_SUCCESS;
  if (!out.overflow()) {
    out.drop_last_blank();
    if (root->request == _RVMDB_INSERT_INTO) out.put(")");
    out.put(server_kind() == SERVER_KIND_SQLSRV ? " " : ";");
  }
  if (out.overflow() || out.text().size() > INT32_MAX) {
    trace(h, "\nRVSDB_SQL_ERRTN: text = " QX_TRACE_PTR ", end_of_buffer = " QX_TRACE_PTR "\n", ptr(out.position()),
          ptr(out.end()));
    rc = set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_TOOLONG, true);
  } else if (nul_inside) {
    // The link reads a long statement to its NUL: a NUL inside would cut it.
    rc = set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULVALUE);
  } else {
    SQLLINK_VALUES values{{'Q', 'X', 'V', 'B'}, nbr_of_values, typed};
    bool carry = typed && value_index == nbr_of_values && nbr_of_values > 0 && root->request != _RVMDB_SELECT;
    rc = send_text(h, out.text(), root->request == _RVMDB_SELECT, carry ? &values : nullptr);
  }
  if (statement.capacity() > (1u << 20)) std::string().swap(statement);  // a huge one is not kept
  trace(h, "RVSDB_SQL: free(rootqual_p) and return(rc)\n");
  trace(h, "RVSDB_SQL: return\n");
  return rc;
}

}  // namespace qx::db
