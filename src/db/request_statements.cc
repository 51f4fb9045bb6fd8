// The statement requests of rvsdb: their arguments become a qualifier chain
// for the statement builder; value arguments become literal texts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"

#include "db/db_trace.h"
#include "db/feedback_text.h"
#include "db/packed_text.h"
#include "db/request_entry.h"
#include "db/request_feedback.h"
#include "db/request_nodes.h"
#include "db/sql_literal.h"
#include "db/statement_builder.h"
#include "db/statics.h"

namespace qx::db {
namespace {

// A chain under construction. Its records and short value texts live in
// the chain itself (a request builds one per call: no heap for the usual
// statement); longer chains and texts go to the heap. The chain frees what
// it holds; the builder is told not to.
class Chain {
 public:
  Chain() = default;
  // Copies are refused because the inline records point at each other inside this object and the
  // destructor frees the heap texts and heap records it holds. A copy would point into the other
  // chain's storage or free the same memory twice.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() {
    // Only what the chain made: a caller's text is never freed, whatever
    // code the caller gave its record.
    for (char* text : heap_texts_) std::free(text);
    // Each record is unlinked by reading its next pointer before it may be freed. Records inside
    // records_ are skipped, since they belong to the object itself.
    for (RVMDB_QUALIFIER* q = root_; q;) {
      RVMDB_QUALIFIER* next = q->next;
      if (!in_records(q)) std::free(q);
      q = next;
    }
  }
  // The first 24 records come from records_ and later ones from calloc. A null return means no
  // memory and leaves the chain as it was. Each record is appended at the tail, so the order of
  // add calls is the order the builder sees.
  RVMDB_QUALIFIER* add(int request, const char* text, size_t len) {
    RVMDB_QUALIFIER* q = records_used_ < kRecords
                             ? &records_[records_used_++]
                             : static_cast<RVMDB_QUALIFIER*>(std::calloc(1, sizeof(RVMDB_QUALIFIER)));
    if (!q) return nullptr;
    *q = RVMDB_QUALIFIER{};
    q->request = request;
    q->text = const_cast<char*>(text);  // never written: the builder copies what it rewrites
    q->len_of_text = static_cast<int32_t>(len);
    // The first record becomes both root and last. Every later record is linked both ways behind
    // the current last.
    if (!root_) {
      root_ = last_ = q;
    } else {
      q->prev = last_;
      last_->next = q;
      last_ = q;
    }
    return q;
  }
  // A value record owning its text.
  RVMDB_QUALIFIER* add_value(std::string_view text) {
    char* copy = nullptr;
    // The strict < keeps room for the terminator. For example, with texts_used_ at 1000, a 23-byte
    // text fits (1000 + 24 = 1024), while a 24-byte text goes to the heap.
    if (text.size() < sizeof texts_ - texts_used_) {
      copy = texts_ + texts_used_;
      texts_used_ += text.size() + 1;
    } else {
      heap_texts_.push_back(nullptr);  // its slot first, so the copy is never lost
      // If malloc fails, the empty slot is dropped again and null is returned. Callers report that
      // as RVMDB_FDBK_NOMEMORY.
      if (!(copy = static_cast<char*>(std::malloc(text.size() + 1)))) {
        heap_texts_.pop_back();
        return nullptr;
      }
      heap_texts_.back() = copy;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    // The record points at this chain-owned copy, so the value text lives exactly as long as the
    // chain.
    return add(_RVMDB_VALUE, copy, text.size());
  }
  RVMDB_QUALIFIER* root() const { return root_; }
  RVMDB_QUALIFIER* last() const { return last_; }

 private:
  // A root plus up to 23 qualifiers and values needs no heap records.
  static constexpr size_t kRecords = 24;
  // Inline records are told from calloc'd ones by address alone. The destructor depends on this to
  // free only the latter.
  bool in_records(const RVMDB_QUALIFIER* q) const { return q >= records_ && q < records_ + kRecords; }

  RVMDB_QUALIFIER* root_ = nullptr;
  RVMDB_QUALIFIER* last_ = nullptr;
  RVMDB_QUALIFIER records_[kRecords];
  size_t records_used_ = 0;
  // All inline value copies share these 1024 bytes, each with its own terminator.
  char texts_[1024];
  size_t texts_used_ = 0;
  std::vector<char*> heap_texts_;
};

// The typed values of one INSERT: a row's usual count without the heap.
class SmallValues {
 public:
  // Up to 16 values stay in inline_. The 17th first copies those 16 into more_ and then appends,
  // so data() always returns one contiguous array.
  void push_back(const SQLLINK_VALUE& v) {
    if (size_ < kInline) {
      inline_[size_] = v;
    } else {
      if (size_ == kInline) more_.assign(inline_, inline_ + kInline);
      more_.push_back(v);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  // At 16 or fewer values the inline array is used; beyond that, the vector holds all of them.
  SQLLINK_VALUE* data() { return size_ <= kInline ? inline_ : more_.data(); }

 private:
  static constexpr size_t kInline = 16;
  SQLLINK_VALUE inline_[kInline];
  std::vector<SQLLINK_VALUE> more_;
  size_t size_ = 0;
};

// This is the fixed amount each SELECT clause adds to the buffer size. Any other code gives -1,
// which request_open_cursor refuses as RVMDB_FDBK_BADCLAUSE.
long long keyword_length(int code) {
  switch (code) {
    case _RVMDB_SELECT: return 7;
    case _RVMDB_FROM: return 5;
    case _RVMDB_WHERE: return 6;
    case _RVMDB_GROUP_BY: return 9;
    case _RVMDB_HAVING: return 7;
    case _RVMDB_ORDER_BY: return 9;
    default: return -1;
  }
}

// The caller's cursor address is stored in the handle even when it is then refused. With
// need_cursor, the cursor it points at must already exist, as fetch and close require. Open passes
// false because it fills the cursor in.
uint32_t take_cursor_address(RVMDB_HANDLE* h, ArgReader& args, bool need_cursor) {
  h->tsqlreq_pp = static_cast<RVMDB_SQLREQ**>(args.next_ptr());
  if (!h->tsqlreq_pp || (need_cursor && !*h->tsqlreq_pp)) {
    return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  }
  return RVMDB_RC_SUCCESS;
}

// Whether a cursor is one of this handle's own requests (not its first).
bool own_cursor(const RVMDB_HANDLE* h, const RVMDB_SQLREQ* cursor) {
  // The walk starts after the first request, so the connection's own request and a null cursor
  // both give false.
  for (const RVMDB_SQLREQ* n = h->first_tsqlreq_p ? h->first_tsqlreq_p->next_tsqlreq_p : nullptr; n;
       n = n->next_tsqlreq_p) {
    if (n == cursor) return true;
  }
  return false;
}

// The count comes from sqlerrd[2] of the shared SQLCA. *count_p is left untouched when there is no
// pointer or no SQLCA.
void rows_to(int32_t* count_p) {
  if (count_p && api_statics_p && api_statics_p->sqlca_p) *count_p = api_statics_p->sqlca_p->sqlerrd[2];
}

// This gives 0 when no SQLCA exists, so a caller cannot tell "no SQLCA" from "no rows".
int32_t rows_processed() {
  return api_statics_p && api_statics_p->sqlca_p ? api_statics_p->sqlca_p->sqlerrd[2] : 0;
}

// The reformatting of a quoted value and its finished literal, as the trace
// of a string or varchar value shows them. `value` holds the literal after
// its optional "= ".
void trace_string_value(RVMDB_HANDLE* h, const char* prefix, std::string_view chars, const std::string& value) {
  // The lines before string_len are traced only when the caller's text holds a quote. The view
  // keeps what lies after the first quote of value, minus the final character of value.
  if (chars.find('\'') != std::string_view::npos) {
    std::string_view doubled(value);
    doubled.remove_prefix(doubled.find('\'') + 1);
    doubled.remove_suffix(1);
    trace(h, "%s: nbr_chars = %d\n", prefix, static_cast<int>(doubled.size()));
    trace(h, "%s: sq_text = " QX_TRACE_PTR "\n", prefix, ptr(doubled.data()));
    trace(h, "%s: *sq_text = %.*s\n", prefix, static_cast<int>(doubled.size()), doubled.data());
  }
  trace(h, "%s: string_len = %d\n", prefix, static_cast<int>(chars.size()));
}

// A value given by a null address is refused: storing 0 or '' for it
// would put data nobody gave.
uint32_t null_value(RVMDB_HANDLE* h) { return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULLVALUE); }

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

// The arguments are, in order: a cursor address, the statement text and a row-count pointer. The
// cursor is cleared first, so any refusal or failure leaves the caller's cursor null.
uint32_t request_execute(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_EXECUTE\n");
  auto** cursor_pp = static_cast<RVMDB_SQLREQ**>(args.next_ptr());
  const char* text = args.next_text();
  auto* count_p = static_cast<int32_t*>(args.next_ptr());
  if (cursor_pp) *cursor_pp = nullptr;
  trace(h, "RVSDB: statement = %s\n", text);
  if (library_controls(text)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADREQUEST);
  // Without a cursor address, or in display mode D, the text is sent with no request node kept.
  // The row count is written only outside mode D.
  if (!cursor_pp || h->display_mode == 'D') {
    uint32_t rc = send_text(h, text, false);
    if (rc == RVMDB_RC_SUCCESS && h->display_mode != 'D') rows_to(count_p);
    return rc;
  }
  // A new request node is recognised by cur_tsqlreq_p changing across send_text.
  RVMDB_SQLREQ* before = h->cur_tsqlreq_p;
  uint32_t rc = send_text(h, text, true);
  RVMDB_SQLREQ* node = h->cur_tsqlreq_p;
  if (node == before || !own_cursor(h, node)) return rc;
  if (rc == RVMDB_RC_SUCCESS) rows_to(count_p);
  // The node is handed out as a cursor only if the statement succeeded and its SQLDA describes at
  // least one column.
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

// The arguments are: a cursor address, _RVMDB_SELECT, the select list, then code/text pairs closed
// by _RVMDB_END.
uint32_t request_open_cursor(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_OPEN_CURSOR\n");
  if (uint32_t rc = take_cursor_address(h, args, false); rc != RVMDB_RC_SUCCESS) return rc;
  trace(h, "RVSDB: handle_p->tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  *h->tsqlreq_pp = nullptr;
  // The cursor is already null at this point, so this refusal leaves nothing to close.
  if (args.next_int() != _RVMDB_SELECT) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOSELECT);
  Chain chain;
  const char* list = args.next_text();
  size_t len = std::strlen(list);
  RVMDB_QUALIFIER* root = chain.add(_RVMDB_SELECT, list, len);
  if (!root) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  // The size is 7 for the SELECT root, plus the list, plus 1. Each clause then adds its text + 1 +
  // keyword_length. For example, list "a, b" gives 12, and a WHERE text "x=1" adds 3 + 1 + 6 for a
  // total of 22.
  long long size = 7 + static_cast<long long>(len) + 1;
  trace(h, "_RVMDB_SELECT: rootqual_p = " QX_TRACE_PTR "\n", ptr(root));
  trace(h, "_RVMDB_SELECT: rootqual_p->text = %s\n", list);
  trace(h, "_RVMDB_SELECT: rootqual_p->len_of_text = %d\n", root->len_of_text);
  trace(h, "_RVMDB_SELECT: bfr_size = %lld\n", size);
  for (int code = args.next_int(); code != _RVMDB_END; code = args.next_int()) {
    long long keyword = keyword_length(code);
    // An unknown code is refused before its text is read. The chain's destructor releases what was
    // added so far.
    if (keyword < 0) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCLAUSE);
    const char* text = args.next_text();
    RVMDB_QUALIFIER* q = chain.add(code, text, std::strlen(text));
    if (!q) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    size += q->len_of_text + 1 + keyword;
    trace(h, "\n_RVMDB_SELECT: qualifier_p->request = %d\n", code);
    trace(h, "_RVMDB_SELECT: qualifier_p->text = %s\n", text);
    trace(h, "_RVMDB_SELECT: qualifier_p->len_of_text = %d\n", q->len_of_text);
  }
  RVMDB_SQLREQ* before = h->cur_tsqlreq_p;
  // A SELECT carries no values, so 0 values and no typed array are passed.
  uint32_t rc = build_and_send(h, chain.root(), size, 0, nullptr, false);
  // A cursor exists only when the builder made a new request for it (not in
  // display mode D); a failed one is still the caller's to close.
  if (h->cur_tsqlreq_p != before && own_cursor(h, h->cur_tsqlreq_p)) *h->tsqlreq_pp = h->cur_tsqlreq_p;
  return rc;
}

uint32_t request_fetch(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_FETCH\n");
  // In display mode D no arguments are read and the fetch reports success.
  if (h->display_mode == 'D') return RVMDB_RC_SUCCESS;
  if (uint32_t rc = take_cursor_address(h, args, true); rc != RVMDB_RC_SUCCESS) return rc;
  // Only cursors past the handle's first request are accepted. The cursor becomes current because
  // fetch_row reads the current request.
  if (!own_cursor(h, *h->tsqlreq_pp)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  h->cur_tsqlreq_p = *h->tsqlreq_pp;
  trace(h, "RVSDB: tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  trace(h, "RVSDB: *tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(*h->tsqlreq_pp));
  int code = args.next_int();
  // No host variable at all: the row is only read into the cursor's SQLDA.
  if (code == _RVMDB_END) return fetch_row(h, nullptr, false);
  if (code != _RVMDB_HOSTVAR) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOHOSTVAR);
  void* first = args.next_ptr();
  // A null first host variable is refused with RVMDB_RC_BADCALL, not RVMDB_RC_FAILURE.
  if (!first) return set_feedback(h, RVMDB_RC_BADCALL, RVMDB_FDBK_NOHOSTVAR1, true);
  // The list lives on the stack up to a row's usual width; longer ones
  // continue on the heap.
  constexpr int kStackNodes = 32;
  RVMDB_HOSTVAR_NODE stack_nodes[kStackNodes];
  RVMDB_HOSTVAR_NODE* heap = nullptr;
  RVMDB_HOSTVAR_NODE** heap_tail = &heap;
  RVMDB_HOSTVAR_NODE* list = &stack_nodes[0];
  RVMDB_HOSTVAR_NODE* last = nullptr;
  int n = 0;
  // The first 32 nodes are stack slots; later ones are calloc'd. The heap nodes are the tail of
  // the same list, so heap points at the 33rd node and free_hostvar_list(heap) reaches exactly the
  // calloc'd ones.
  for (void* hv = first;; ++n) {
    RVMDB_HOSTVAR_NODE* node =
        n < kStackNodes ? &stack_nodes[n] : static_cast<RVMDB_HOSTVAR_NODE*>(std::calloc(1, sizeof *node));
    // Only heap nodes made so far are freed on failure; the stack nodes need nothing.
    if (!node) {
      free_hostvar_list(heap);
      return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    }
    if (n >= kStackNodes) {
      *heap_tail = node;
      heap_tail = &node->next;
    }
    node->host_variable = hv;
    node->next = nullptr;
    if (last) last->next = node;
    last = node;
    // The list ends at _RVMDB_END. Any other code is followed by the next host variable address.
    if (args.next_int() == _RVMDB_END) break;
    hv = args.next_ptr();
  }
  uint32_t rc = fetch_row(h, list, false);
  // Heap nodes are released whatever fetch_row returned.
  free_hostvar_list(heap);
  return rc;
}

uint32_t request_close_cursor(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_CLOSE_CURSOR\n");
  // In display mode D nothing is closed and no arguments are read.
  if (h->display_mode == 'D') return RVMDB_RC_SUCCESS;
  if (uint32_t rc = take_cursor_address(h, args, true); rc != RVMDB_RC_SUCCESS) return rc;
  // The connection's own request is no cursor: freeing it would cut the handle off.
  if (!own_cursor(h, *h->tsqlreq_pp)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR);
  trace(h, "RVSDB: handle_p->tsqlreq_pp = " QX_TRACE_PTR "\n", ptr(h->tsqlreq_pp));
  // free_request acts on the current request, so the cursor is made current first. Afterwards the
  // caller's cursor is nulled and the handle returns to its first request.
  h->cur_tsqlreq_p = *h->tsqlreq_pp;
  uint32_t rc = free_request(h);
  *h->tsqlreq_pp = nullptr;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  return rc;
}

// The arguments are: the table, an optional _RVMDB_ROWCOUNT with its pointer, then one code and
// its text. That code is added as given.
uint32_t request_delete(RVMDB_HANDLE* h, ArgReader& args) {
  trace(h, "\nRVSDB: request = _RVMDB_DELETE_FROM\n");
  Chain chain;
  const char* table = args.next_text();
  RVMDB_QUALIFIER* root = chain.add(_RVMDB_DELETE_FROM, table, std::strlen(table));
  if (!root) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  // For example, table "t" gives 12 + 1 + 1 = 14, and a qualifier text "id=3" later adds 6 + 4 +
  // 1, for 25.
  long long size = 12 + static_cast<long long>(root->len_of_text) + 1;
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p = " QX_TRACE_PTR "\n", ptr(root));
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p->text = %s\n", table);
  trace(h, "_RVMDB_DELETE_FROM: rootqual_p->len_of_text = %d\n", root->len_of_text);
  trace(h, "_RVMDB_DELETE_FROM: bfr_size = %lld\n", size);
  int code = args.next_int();
  int32_t* count_p = nullptr;
  if (code == _RVMDB_ROWCOUNT) {
    count_p = static_cast<int32_t*>(args.next_ptr());
    code = args.next_int();
  }
  const char* text = args.next_text();
  RVMDB_QUALIFIER* q = chain.add(code, text, std::strlen(text));
  if (!q) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  size += 6 + q->len_of_text + 1;
  uint32_t rc = build_and_send(h, chain.root(), size, 0, nullptr, false);
  // In display mode D, or on failure, the builder's own result and feedback are returned
  // unchanged.
  if (h->display_mode == 'D' || rc != RVMDB_RC_SUCCESS) return rc;
  // A failed statement keeps its own outcome; only a successful one that
  // touched nothing is "no row".
  if (api_statics_p && api_statics_p->sqlca_p) {
    // A delete that touched no row becomes RVMDB_RC_NOTFOUND, and the count is not written.
    if (rows_processed() == 0) return set_feedback(h, RVMDB_RC_NOTFOUND, RVMDB_FDBK_NOROW);
    rows_to(count_p);
  }
  return rc;
}

// The arguments are: the table, an optional _RVMDB_ROWCOUNT pointer, then codes until _RVMDB_END.
// WHERE and SET take a text; value codes take a pointer, and STRING and RAW take a length before
// it.
uint32_t request_insert_update(RVMDB_HANDLE* h, int request, ArgReader& args) {
  bool update = request == _RVMDB_UPDATE;
  const char* prefix = update ? "_RVMDB_UPDATE" : "_RVMDB_INSERT_INTO";
  const char* eq = update ? "= " : "";
  Chain chain;
  const char* table = args.next_text();
  RVMDB_QUALIFIER* root = chain.add(request, table, std::strlen(table));
  if (!root) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
  // For example, table "t" gives 7 + 4 + 1 + 1 = 13 for an update, or 12 + 8 + 1 + 1 + 1 = 23 for
  // an insert.
  long long size = (update ? 7 + 4 : 12 + 8 + 1) + static_cast<long long>(root->len_of_text) + 1;
  trace(h, "\n%s: rootqual_p = " QX_TRACE_PTR "\n", prefix, ptr(root));
  trace(h, "%s: rootqual_p->text = %s\n", prefix, table);
  trace(h, "%s: rootqual_p->len_of_text = %d\n", prefix, root->len_of_text);
  trace(h, "%s: bfr_size = %lld\n", prefix, size);
  int code = args.next_int();
  int32_t* count_p = nullptr;
  if (code == _RVMDB_ROWCOUNT) {
    count_p = static_cast<int32_t*>(args.next_ptr());
    code = args.next_int();
  }
  int values = 0;
  // An INSERT's values typed beside its text, for the link to bind; a raw
  // value (any text at all) leaves the statement to be read as text.
  SmallValues typed;
  // Typed values are collected only for INSERT. A single RAW value stops passing them for the
  // whole statement.
  bool carry = !update;
  for (; code != _RVMDB_END; code = args.next_int()) {
    RVMDB_QUALIFIER* q = nullptr;
    std::string value;
    bool is_value = true;
    SQLLINK_VALUE bound{};
    switch (code) {
      case _RVMDB_WHERE:
      case _RVMDB_SET: {
        const char* text = args.next_text();
        q = chain.add(code, text, std::strlen(text));
        is_value = false;
        // A WHERE adds its text plus 7; a SET adds its text plus 1.
        if (q) size += 1 + (code == _RVMDB_WHERE ? 6 : 0);
        break;
      }
      case _RVMDB_INT: {
        auto* p = static_cast<const int32_t*>(args.next_ptr());
        if (!p) return null_value(h);
        // An update value gets the "= " prefix and an insert value none. For example, 42 becomes
        // "= 42" or "42".
        value = eq + std::to_string(*p);
        bound = {SQLLINK_VALUE_INTEGER, 0, 0, 0, *p, nullptr};
        break;
      }
      case _RVMDB_USHORT: {
        auto* p = static_cast<const uint16_t*>(args.next_ptr());
        if (!p) return null_value(h);
        value = eq + std::to_string(*p);
        bound = {SQLLINK_VALUE_INTEGER, 0, 0, 0, *p, nullptr};
        break;
      }
      case _RVMDB_STRING:
      case _RVMDB_RAW: {
        int len = args.next_int();
        auto* p = static_cast<const char*>(args.next_ptr());
        if (!p) return null_value(h);
        // A negative length counts as 0. Any NUL within the first n bytes is refused.
        size_t n = len > 0 ? static_cast<size_t>(len) : 0;
        if (n && std::memchr(p, '\0', n)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULVALUE);
        std::string_view chars(p ? p : "", n);
        if (code == _RVMDB_STRING && chars.find('\'') != std::string_view::npos) {
          trace(h, "%s: SINGLE_QUOTE found, reformat.\n", prefix);
          trace(h, "%s: host_len = %d\n", prefix, len);
        }
        value = eq + (code == _RVMDB_RAW ? std::string(chars) : quoted_literal(chars));
        if (code == _RVMDB_STRING) trace_string_value(h, prefix, chars, value);
        if (code == _RVMDB_RAW) carry = false;
        // The typed value points at the caller's bytes, not at the chain's copy of the literal.
        bound = {SQLLINK_VALUE_TEXT, 0, 0, static_cast<int32_t>(n), 0, chars.data()};
        break;
      }
      case _RVMDB_VARCHAR: {
        auto* hv = static_cast<const RVMDB_VARCHAR_HV*>(args.next_ptr());
        // Null data with a zero length is taken as an empty value; null data with a nonzero length
        // is refused.
        if (!hv || (!hv->data_p && hv->len)) return null_value(h);
        size_t n = hv->data_p ? hv->len : 0;
        if (n && std::memchr(hv->data_p, '\0', n)) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NULVALUE);
        std::string_view chars(n ? hv->data_p : "", n);
        if (chars.find('\'') != std::string_view::npos) {
          trace(h, "%s: SINGLE_QUOTE found, reformat.\n", prefix);
          trace(h, "%s: ushort = %d\n", prefix, static_cast<int>(n));
        }
        value = eq + quoted_literal(chars);
        trace_string_value(h, prefix, chars, value);
        bound = {SQLLINK_VALUE_TEXT, 0, 0, static_cast<int32_t>(n), 0, chars.data()};
        break;
      }
      case _RVMDB_DECIMAL: {
        auto* desc = static_cast<const RVMDB_DECDESC*>(args.next_ptr());
        char literal[256 + 3];
        // On a bad or missing descriptor, the text of the chain's last record is named in the
        // feedback, and the request ends with RVMDB_RC_RECOVER.
        if (!desc || !packed_to_text(*desc, literal)) {
          const char* column = chain.last() && chain.last()->text ? chain.last()->text : "";
          std::string name(column, chain.last() ? static_cast<size_t>(chain.last()->len_of_text) : 0);
          h->feedback_p->rc = RVMDB_RC_RECOVER;
          h->feedback_p->fdbk = RVMDB_FDBK_DECIMAL;
          fill_feedback_text(h->feedback_p, name.c_str(), RVMDB_INSERT_STRING);
          return RVMDB_RC_RECOVER;
        }
        value = eq + std::string(literal);
        bound = {SQLLINK_VALUE_DECIMAL, 0, 0, 0, 0, nullptr};  // its text once the record holds it
        break;
      }
      case _RVMDB_BINARY: {
        auto* hv = static_cast<const RVMDB_BINARY_HV*>(args.next_ptr());
        if (!hv || (!hv->data_p && hv->len)) return null_value(h);
        // Each byte becomes two uppercase hex digits after "0x". For example, bytes 0A FF give
        // "0x0AFF", preceded by "= " in an update.
        static const char kHex[] = "0123456789ABCDEF";
        value = std::string(eq) + "0x";
        size_t n = hv->data_p ? hv->len : 0;
        value.reserve(value.size() + 2 * n);
        for (size_t i = 0; i < n; ++i) {
          value += kHex[hv->data_p[i] >> 4];
          value += kHex[hv->data_p[i] & 0x0F];
        }
        bound = {SQLLINK_VALUE_BLOB, 0, 0, static_cast<int32_t>(n), 0,
                 n ? reinterpret_cast<const char*>(hv->data_p) : ""};
        break;
      }
      default:
        return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_BADVALUE);
    }
    if (is_value) {
      q = chain.add_value(value);
      // Only values that got a record are counted. A failed add leads to RVMDB_FDBK_NOMEMORY just
      // below.
      if (q) ++values;
      if (q && carry) {
        // A decimal's typed value takes its text from the record, since the chain copy outlives
        // the local literal buffer.
        if (bound.type == SQLLINK_VALUE_DECIMAL) {
          bound.data = q->text;
          bound.len = q->len_of_text;
        }
        typed.push_back(bound);
      }
    }
    if (!q) return set_feedback(h, RVMDB_RC_FAILURE, RVMDB_FDBK_NOMEMORY);
    trace(h, "\n%s: qualifier_p = " QX_TRACE_PTR "\n", prefix, ptr(q));
    size += q->len_of_text;
    // From the second value on, each value adds 2 more. For example, insert values "1" and "'a'"
    // add 1, then 3 + 2.
    if (is_value && values > 1) size += 2;
    trace(h, "%s: qualifier_p->request = %d\n", prefix, q->request);
    trace(h, "%s: qualifier_p->text = %s\n", prefix, q->text);
    trace(h, "%s: qualifier_p->len_of_text = %d\n", prefix, q->len_of_text);
    trace(h, "%s: bfr_size = %lld\n", prefix, size);
  }
  // The typed array is passed only when every value has an entry.
  carry = carry && static_cast<int>(typed.size()) == values;
  uint32_t rc = build_and_send(h, chain.root(), size, values, carry ? typed.data() : nullptr, false);
  if (h->display_mode == 'D') return rc;
  // With rows touched, the count is written. An update that touched none becomes
  // RVMDB_RC_NOTFOUND. An insert whose feedback is SQLERROR is relabelled INSERT with its text
  // reset, while rc is kept.
  if (rc == RVMDB_RC_SUCCESS && rows_processed() != 0) {
    rows_to(count_p);
  } else if (update && rc == RVMDB_RC_SUCCESS) {
    rc = set_feedback(h, RVMDB_RC_NOTFOUND, RVMDB_FDBK_NOROW);
  } else if (!update && h->feedback_p->fdbk == RVMDB_FDBK_SQLERROR) {
    h->feedback_p->fdbk = RVMDB_FDBK_INSERT;
    fill_feedback_text(h->feedback_p, nullptr, RVMDB_INSERT_NONE);
  }
  return rc;
}

}  // namespace qx::db
