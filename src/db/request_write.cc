// The statements that write: DELETE, and INSERT or UPDATE from their value
// arguments. Each reads its arguments into a chain for the statement text
// and reports the rows it touched.
#include <cstring>
#include <string>

#include "db/db_trace.h"
#include "db/request_chain.h"
#include "db/request_rows.h"
#include "db/request_statements.h"
#include "db/request_values.h"
#include "db/results_feedback.h"
#include "db/session_statement.h"
#include "db/statement_keywords.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// An optional _RVMDB_ROWCOUNT and its address in front of the clauses;
// returns the code after them.
int read_row_count(ArgReader& args, int32_t*& count_p) {
  int code = args.next_int();
  count_p = nullptr;
  if (code == _RVMDB_ROWCOUNT) {
    count_p = static_cast<int32_t*>(args.next_ptr());
    code = args.next_int();
  }
  return code;
}

// An INSERT or UPDATE under construction: its chain, the room it reserves
// for the text, and (INSERT only) its values typed beside it for the link
// to bind; a raw value (any text at all) leaves the statement to be read
// as text.
class WriteStatement {
 public:
  WriteStatement(RVMDB_HANDLE* h, int request)
      : h_(h),
        request_(request),
        update_(request == _RVMDB_UPDATE),
        prefix_(update_ ? "_RVMDB_UPDATE" : "_RVMDB_INSERT_INTO"),
        carry_(!update_) {}

  uint32_t add_table(const char* table) {
    RVMDB_QUALIFIER* root = chain_.add(request_, table, std::strlen(table));
    if (!root) return set_feedback(h_, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    size_ = root_room(request_, static_cast<size_t>(root->len_of_text));
    trace(h_, "\n%s: rootqual_p = " QX_TRACE_PTR "\n", prefix_, ptr(root));
    trace(h_, "%s: rootqual_p->text = %s\n", prefix_, table);
    trace(h_, "%s: rootqual_p->len_of_text = %d\n", prefix_, root->len_of_text);
    trace(h_, "%s: bfr_size = %lld\n", prefix_, size_);
    return RVMDB_RC_SUCCESS;
  }

  // A WHERE or SET clause, or a value argument.
  uint32_t add(int code, ArgReader& args) {
    bool is_value = code != _RVMDB_WHERE && code != _RVMDB_SET;
    RVMDB_QUALIFIER* q = nullptr;
    if (!is_value) {
      const char* text = args.next_text();
      q = chain_.add(code, text, std::strlen(text));
      // The SET keyword is in the root's room; a WHERE brings its own.
      if (q) size_ += code == _RVMDB_WHERE ? clause_room(code, 0) : static_cast<long long>(kRecordBlank);
    } else if (uint32_t rc = add_value(code, args, q); rc != RVMDB_RC_SUCCESS) {
      return rc;
    }
    if (!q) return set_feedback(h_, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    trace(h_, "\n%s: qualifier_p = " QX_TRACE_PTR "\n", prefix_, ptr(q));
    size_ += q->len_of_text;
    if (is_value && values_ > 1) size_ += static_cast<long long>(kValueSeparator);
    trace(h_, "%s: qualifier_p->request = %d\n", prefix_, q->request);
    trace(h_, "%s: qualifier_p->text = %s\n", prefix_, q->text);
    trace(h_, "%s: qualifier_p->len_of_text = %d\n", prefix_, q->len_of_text);
    trace(h_, "%s: bfr_size = %lld\n", prefix_, size_);
    return RVMDB_RC_SUCCESS;
  }

  uint32_t send(int32_t* count_p) {
    bool carry = carry_ && static_cast<int>(typed_.size()) == values_;
    uint32_t rc = build_and_send(h_, chain_.root(), size_, values_, carry ? typed_.data() : nullptr, false);
    if (h_->display_mode == 'D') return rc;
    return rows_outcome(rc, count_p);
  }

 private:
  // Reads a value into its own record; `q` stays null when memory runs out.
  uint32_t add_value(int code, ArgReader& args, RVMDB_QUALIFIER*& q) {
    ValueArgument value;
    ValueContext ctx{prefix_, update_ ? "= " : "", chain_.last()};
    if (uint32_t rc = read_value(h_, code, args, ctx, value); rc != RVMDB_RC_SUCCESS) return rc;
    if (value.raw) carry_ = false;
    q = chain_.add_value(value.text);
    if (!q) return RVMDB_RC_SUCCESS;
    ++values_;
    if (carry_) {
      if (value.bound.type == SQLLINK_VALUE_DECIMAL) {
        value.bound.data = q->text;
        value.bound.len = q->len_of_text;
      }
      typed_.push_back(value.bound);
    }
    return RVMDB_RC_SUCCESS;
  }

  // Rows touched go to the caller; an UPDATE that touched none is "no row",
  // an INSERT the server refused is the insert's own failure.
  uint32_t rows_outcome(uint32_t rc, int32_t* count_p) {
    if (rc == RVMDB_RC_SUCCESS && rows_processed() != 0) {
      rows_to(count_p);
    } else if (update_ && rc == RVMDB_RC_SUCCESS) {
      rc = set_feedback(h_, RVMDB_RC_NOTFOUND, RVMDB_FDBK_NOROW);
    } else if (!update_ && h_->feedback_p->fdbk == RVMDB_FDBK_SQLERROR) {
      h_->feedback_p->fdbk = RVMDB_FDBK_INSERT;
      fill_feedback_text(h_->feedback_p, nullptr, RVMDB_INSERT_NONE);
    }
    return rc;
  }

  RVMDB_HANDLE* h_;
  int request_;
  bool update_;
  const char* prefix_;
  bool carry_;
  Chain chain_;
  long long size_ = 0;
  int values_ = 0;
  SmallValues typed_;
};

}  // namespace

uint32_t request_delete(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_DELETE_FROM\n");
  Chain chain;
  const char* table = args.next_text();
  RVMDB_QUALIFIER* root = chain.add(_RVMDB_DELETE_FROM, table, std::strlen(table));
  if (!root) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  long long size = root_room(_RVMDB_DELETE_FROM, static_cast<size_t>(root->len_of_text));
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p = " QX_TRACE_PTR "\n", ptr(root));
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p->text = %s\n", table);
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p->len_of_text = %d\n", root->len_of_text);
  trace(h, "_RVMDB_DELETE_FROM: bfr_size = %lld\n", size);
  int32_t* count_p = nullptr;
  int code = read_row_count(args, count_p);
  const char* text = args.next_text();
  RVMDB_QUALIFIER* q = chain.add(code, text, std::strlen(text));
  if (!q) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  // Room for a WHERE, whatever code the caller gave its condition.
  size += clause_room(_RVMDB_WHERE, static_cast<size_t>(q->len_of_text));
  uint32_t rc = build_and_send(h, chain.root(), size, 0, nullptr, false);
  if (h->display_mode == 'D' || rc != RVMDB_RC_SUCCESS) return rc;
  // A failed statement keeps its own outcome; only a successful one that
  // touched nothing is "no row".
  if (api_statics_p && api_statics_p->sqlca_p) {
    if (rows_processed() == 0) return set_feedback(h, RVMDB_RC_NOTFOUND, RVMDB_FDBK_NOROW);
    rows_to(count_p);
  }
  return rc;
}

uint32_t request_insert_update(RVMDB_HANDLE* h, int request, ArgReader& args) {
  WriteStatement statement(h, request);
  if (uint32_t rc = statement.add_table(args.next_text()); rc != RVMDB_RC_SUCCESS) return rc;
  int32_t* count_p = nullptr;
  for (int code = read_row_count(args, count_p); code != _RVMDB_END; code = args.next_int()) {
    if (uint32_t rc = statement.add(code, args); rc != RVMDB_RC_SUCCESS) return rc;
  }
  return statement.send(count_p);
}

}  // namespace qx::db
