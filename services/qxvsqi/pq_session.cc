// The PostgreSQL engine: each database is a schema, selected through the
// search path. Outside a transaction a query streams row by row; inside one
// it is a server cursor read in batches. Either way a large result never
// sits whole in this process, unless another statement must go out while it
// is still being streamed: then its rest is read first.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <set>
#include <vector>

#include "common/ascii.h"
#include "common/hex.h"
#include "dialect.h"
#include "pq_api.h"
#include "session.h"

namespace qxvsqi {
namespace {

// Type oids of the server's catalogue (pg_type), fixed since 7.x.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kNumeric = 1700;
constexpr int kTypmodHeader = 4;  // VARHDRSZ, added to every length typmod

constexpr int kFirstBatch = 256;
constexpr int kMaxBatch = 4096;
constexpr size_t kBatchBytes = 8u << 20;
constexpr int kReadBeforeCancel = 256;  // rows of a stream read at its close before cancelling the rest

class ResultPtr {
 public:
  ResultPtr(const PqApi* api, PGresult* r) : api_(api), r_(r) {}
  ~ResultPtr() { reset(nullptr); }
  ResultPtr(const ResultPtr&) = delete;
  ResultPtr& operator=(const ResultPtr&) = delete;
  void reset(PGresult* r) {
    if (r_) api_->clear(r_);
    r_ = r;
  }
  PGresult* get() const { return r_; }

 private:
  const PqApi* api_;
  PGresult* r_;
};

void result_error(const PqApi* pq, PGconn* conn, PGresult* r, LinkError& err) {
  err.rc = SQLLINK_RC_SQLERR;
  const char* state = r ? pq->resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = r ? pq->resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  err.sqlstate = state ? state : "";
  std::string text = primary ? primary : pq->errorMessage(conn);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  err.text = err.sqlstate.empty() ? text : err.sqlstate + ": " + text;
  std::string_view s = err.sqlstate;
  if (s == "23505") {
    const char* constraint = pq->resultErrorField(r, PG_DIAG_CONSTRAINT_NAME);
    std::string_view c = constraint ? constraint : "";
    bool primary_key = c.size() >= 5 && c.substr(c.size() - 5) == "_pkey";
    err.native = primary_key ? kErrPrimaryKey : kErrUniqueIndex;
  } else if (s == "42P01") {
    err.native = kErrNoTable;
  } else if (s.substr(0, 2) == "53") {
    err.native = kErrNoSpace;
  } else if (s == "55P03") {
    err.native = kErrLockTimeout;
  } else if (s == "40P01") {
    err.native = kErrDeadlock;
  } else if (s == "40001") {
    err.native = kErrSerialization;
  } else if (s == "25P02") {
    err.native = kErrTxnAborted;
  } else if (pq->status(conn) == CONNECTION_BAD || s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" ||
             s == "57P03") {
    err.native = kErrConnectionLost;
  } else {
    err.native = kErrLink;
  }
}

// bytea in the server's hex output form: "\\x" and two digits a byte.
bool decode_bytea(std::string_view text, std::string& out) {
  out.clear();
  return text.substr(0, 2) == "\\x" && qx::hex::decode(text.substr(2), out);
}

class PqSession;

// A result read a row at a time. Three sources: a result held whole (a
// RETURNING statement); a query streamed row by row (outside a
// transaction: no server cursor, the first row comes as soon as the server
// has it); a server cursor read in batches (inside a transaction, where
// FOR UPDATE holds its locks until the transaction ends).
class PqCursor : public Cursor {
 public:
  enum class Source { kWhole, kStream, kDeclared };

  PqCursor(PqSession* session, Source source, std::string name);
  ~PqCursor() override;

  // Takes the first result, which also describes the columns.
  void start(PGresult* first);
  int fetch(LinkError& err) override;

  // Reads what is left into this process: a stream frees the connection
  // for another statement; a server cursor outlives the transaction's end.
  bool detach(LinkError& err);
  // The transaction that held this server cursor ended without detach.
  void lose() {
    lost_ = true;
    done_ = true;
  }
  bool streaming() const { return source_ == Source::kStream && !done_; }
  const std::string& name() const { return name_; }

 private:
  bool next_stream_result(LinkError& err);
  bool next_batch(LinkError& err);
  void describe(int i, PGresult* r);
  bool copy_value(PGresult* r, int i, LinkError& err);
  void push(PGresult* r) { queue_.push_back(r); }

  PqSession* session_;
  const PqApi* pq_;
  PGconn* conn_;
  Source source_;
  std::string name_;
  std::deque<PGresult*> queue_;  // results with rows not yet fetched
  int row_ = 0;                  // next row of queue_.front()
  bool done_ = false;            // nothing more to ask the server for
  bool lost_ = false;
  int batch_rows_ = kFirstBatch;
  std::vector<Oid> types_;
  std::string scratch_;
};

void ignore_notice(void*, const char*) {}

class PqSession : public Session {
 public:
  PqSession(const PqApi* pq, PGconn* conn, const LinkSettings& settings)
      : pq_(pq), conn_(conn), settings_(settings), pid_(getpid()) {}
  ~PqSession() override {
    // A forked child holds a copy of its parent's connection: ending it
    // here would end the parent's session on the server. The child only
    // lets go of the socket.
    if (getpid() != pid_) {
      int fd = pq_->socket(conn_);
      if (fd >= 0) close(fd);
      return;
    }
    pq_->finish(conn_);
  }

  const PqApi* pq() const { return pq_; }
  PGconn* conn() const { return conn_; }

  // Runs a statement that returns no rows.
  int command(const std::string& sql, LinkError& err, int64_t* rows = nullptr, int nparams = 0,
              const char* const* params = nullptr) {
    ResultPtr r(pq_, pq_->execParams(conn_, sql.c_str(), nparams, nullptr, params, nullptr, nullptr, 0));
    ExecStatusType status = pq_->resultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
      result_error(pq_, conn_, r.get(), err);
      return err.rc;
    }
    if (rows) {
      if (status == PGRES_TUPLES_OK) {
        *rows = pq_->ntuples(r.get());
      } else {
        const char* n = pq_->cmdTuples(r.get());
        *rows = n && *n ? std::atoll(n) : 0;
      }
    }
    return SQLLINK_RC_OK;
  }

  int use(std::string_view name, LinkError& err) override {
    std::string schema(name);
    if (schema == schema_) return SQLLINK_RC_OK;  // already there: no round trip
    if (!free_connection(err)) return err.rc;
    // The name is a plain identifier (checked by the caller); quoting keeps its case.
    std::string quoted = "\"" + schema + "\"";
    if (known_schemas_.count(schema) == 0) {
      int64_t found = 0;
      const char* params[] = {schema.c_str()};
      int rc = command("SELECT 1 FROM pg_namespace WHERE nspname = $1", err, &found, 1, params);
      if (rc != SQLLINK_RC_OK) return rc;
      if (found == 0) {
        if (!settings_.create_databases) {
          err.native = kErrNoDatabase;
          err.text = "database '" + schema + "' does not exist";
          return err.rc = SQLLINK_RC_SQLERR;
        }
        rc = command("CREATE SCHEMA IF NOT EXISTS " + quoted, err);
        if (rc != SQLLINK_RC_OK) return rc;
      }
    }
    schema_.clear();
    int rc = command("SET search_path TO " + quoted, err);
    if (rc != SQLLINK_RC_OK) return rc;
    // A schema made inside a transaction that is rolled back is gone again.
    if (status() == PQTRANS_IDLE) known_schemas_.insert(schema);
    schema_ = schema;
    schema_in_transaction_ = status() != PQTRANS_IDLE;
    return SQLLINK_RC_OK;
  }

  int execute(std::string_view sql, int cursor_number, std::unique_ptr<Cursor>& cursor, int64_t& rows,
              LinkError& err) override {
    rows = 0;
    if (!free_connection(err)) return err.rc;
    std::string text(sql);
    // Transaction words come translated: exactly BEGIN, COMMIT or ROLLBACK.
    if (text == "COMMIT") return commit(err);
    if (text == "ROLLBACK") return end_transaction(text, err);
    if (text == "BEGIN") return command(text, err);
    bool query = statement_kind(sql, Engine::kPostgres) == StatementKind::kQuery;
    PGTransactionStatusType st = status();
    if (st == PQTRANS_INTRANS) return in_transaction_statement(text, query, cursor_number, cursor, rows, err);
    if (query && st == PQTRANS_IDLE) return stream(text, cursor, err);
    return single_statement(text, cursor, rows, err);
  }

  bool in_transaction() override {
    PGTransactionStatusType st = pq_->transactionStatus(conn_);
    // A stream runs outside a transaction; a broken connection keeps what
    // was known before it broke.
    if (st == PQTRANS_ACTIVE) return false;
    if (st == PQTRANS_UNKNOWN) return was_in_transaction_;
    was_in_transaction_ = st != PQTRANS_IDLE;
    return was_in_transaction_;
  }

  void abort() override {
    if (getpid() != pid_) return;  // the parent's transaction, not this child's
    LinkError ignored;
    free_connection(ignored);
    if (status() != PQTRANS_IDLE) command("ROLLBACK", ignored);
  }

  // Cursors tell the session about themselves.
  void started_stream(PqCursor* c) { stream_ = c; }
  void ended_stream(PqCursor* c) {
    if (stream_ == c) stream_ = nullptr;
  }
  void declared(PqCursor* c) { declared_.insert(c); }
  // A server cursor the caller closed: its CLOSE goes with the next
  // exchange instead of costing one of its own.
  void closed(PqCursor* c, bool close_on_server) {
    if (declared_.erase(c) && close_on_server && status() == PQTRANS_INTRANS) pending_close_.push_back(c->name());
  }

 private:
  PGTransactionStatusType status() const { return pq_->transactionStatus(conn_); }

  // A stream still being read holds the connection: its rest comes into
  // this process before anything else is sent.
  bool free_connection(LinkError& err) {
    if (!stream_) return true;
    PqCursor* c = stream_;
    return c->detach(err);
  }

  // After a statement: when the transaction that set the search path has
  // ended other than by a commit, the path is what it was before.
  void settle_schema(bool committed) {
    if (!schema_in_transaction_ || status() != PQTRANS_IDLE) return;
    schema_in_transaction_ = false;
    if (!committed) schema_.clear();
  }

  // Server cursors end with their transaction: those the caller still
  // reads come into this process first, as a cursor outlived a commit
  // before.
  int commit(LinkError& err) {
    if (status() == PQTRANS_INTRANS) {
      for (PqCursor* c : std::set<PqCursor*>(declared_)) {
        if (!c->detach(err)) return err.rc;
      }
    }
    ResultPtr r(pq_, pq_->execParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0));
    after_transaction();
    if (pq_->resultStatus(r.get()) != PGRES_COMMAND_OK) {
      result_error(pq_, conn_, r.get(), err);
      settle_schema(false);
      return err.rc;
    }
    // The server answers a COMMIT of a failed transaction with ROLLBACK:
    // nothing was committed, and that is no success.
    const char* tag = pq_->cmdStatus(r.get());
    bool committed = tag && std::strcmp(tag, "COMMIT") == 0;
    settle_schema(committed);
    if (!committed) {
      err.rc = SQLLINK_RC_SQLERR;
      err.native = kErrTxnAborted;
      err.sqlstate = "40000";
      err.text = "COMMIT rolled back: the transaction had failed";
      return err.rc;
    }
    return SQLLINK_RC_OK;
  }

  int end_transaction(const std::string& text, LinkError& err) {
    int rc = command(text, err);
    after_transaction();
    settle_schema(false);
    return rc;
  }

  void after_transaction() {
    pending_close_.clear();  // the transaction's end closed them
    for (PqCursor* c : declared_) c->lose();
    declared_.clear();
  }

  // A statement outside a transaction (or in a failed one, where the
  // server refuses it): one exchange.
  int single_statement(const std::string& text, std::unique_ptr<Cursor>& cursor, int64_t& rows, LinkError& err) {
    PGresult* r = pq_->execParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    return take_result(r, cursor, rows, err);
  }

  int take_result(PGresult* r, std::unique_ptr<Cursor>& cursor, int64_t& rows, LinkError& err) {
    ExecStatusType status = pq_->resultStatus(r);
    if (status == PGRES_TUPLES_OK) {  // RETURNING, SHOW: a small result kept whole
      auto c = std::make_unique<PqCursor>(this, PqCursor::Source::kWhole, std::string());
      c->start(r);
      cursor = std::move(c);
      return SQLLINK_RC_OK;
    }
    ResultPtr hold(pq_, r);
    if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
      result_error(pq_, conn_, r, err);
      return err.rc;
    }
    const char* n = pq_->cmdTuples(r);
    rows = n && *n ? std::atoll(n) : 0;
    return SQLLINK_RC_OK;
  }

  // A query outside a transaction streams row by row: the first row comes
  // as soon as the server has it, and a one-row query is one exchange.
  int stream(const std::string& text, std::unique_ptr<Cursor>& cursor, LinkError& err) {
    if (!pq_->sendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
      result_error(pq_, conn_, nullptr, err);
      return err.rc;
    }
    pq_->setSingleRowMode(conn_);
    PGresult* first = pq_->getResult(conn_);
    ExecStatusType st = pq_->resultStatus(first);
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
      result_error(pq_, conn_, first, err);
      if (first) pq_->clear(first);
      while (PGresult* rest = pq_->getResult(conn_)) pq_->clear(rest);
      return err.rc;
    }
    auto c = std::make_unique<PqCursor>(this, PqCursor::Source::kStream, std::string());
    c->start(first);
    cursor = std::move(c);
    return SQLLINK_RC_OK;
  }

  // Inside a transaction every statement runs under a savepoint, so that a
  // failed one undoes only itself, as on the other engines. The savepoint,
  // the statement (a query as a server cursor and its first batch) and the
  // release go out in one exchange; only a failure costs a second one.
  int in_transaction_statement(const std::string& text, bool query, int cursor_number,
                               std::unique_ptr<Cursor>& cursor, int64_t& rows, LinkError& err) {
    std::vector<std::string> sqls;
    sqls.swap(pending_close_);
    for (std::string& name : sqls) name = "CLOSE " + name;
    size_t first = sqls.size();
    sqls.push_back("SAVEPOINT qx_statement");
    std::string name;
    if (query) {
      name = "qxc" + std::to_string(static_cast<unsigned>(cursor_number)) + "_" + std::to_string(++serial_);
      sqls.push_back("DECLARE " + name + " NO SCROLL CURSOR FOR " + text);
      sqls.push_back("FETCH FORWARD " + std::to_string(kFirstBatch) + " FROM " + name);
    } else {
      sqls.push_back(text);
    }
    sqls.push_back("RELEASE SAVEPOINT qx_statement");
    std::vector<PGresult*> results;
    size_t failed = pipeline(sqls, results, err);
    auto clear_all = [&](size_t keep) {
      for (size_t i = 0; i < results.size(); ++i) {
        if (i != keep && results[i]) pq_->clear(results[i]);
      }
    };
    if (failed != sqls.size()) {
      clear_all(sqls.size());
      // Deadlocks and serialization failures fail the whole transaction:
      // it can only be rolled back and run again.
      bool whole = err.native == kErrDeadlock || err.native == kErrSerialization;
      if (failed >= first && !whole && status() == PQTRANS_INERROR) {
        // One exchange (the simple protocol takes both at once).
        ResultPtr undo(pq_, pq_->exec(conn_, "ROLLBACK TO SAVEPOINT qx_statement; RELEASE SAVEPOINT qx_statement"));
      }
      return err.rc;
    }
    if (query) {
      size_t fetch = sqls.size() - 2;
      clear_all(fetch);
      auto c = std::make_unique<PqCursor>(this, PqCursor::Source::kDeclared, name);
      c->start(results[fetch]);
      cursor = std::move(c);
      return SQLLINK_RC_OK;
    }
    size_t statement = sqls.size() - 2;
    clear_all(statement);
    return take_result(results[statement], cursor, rows, err);
  }

  // Sends the statements in one exchange and reads every result. Returns
  // the index of the first that failed (err set) or sqls.size().
  size_t pipeline(const std::vector<std::string>& sqls, std::vector<PGresult*>& results, LinkError& err) {
    results.assign(sqls.size(), nullptr);
    size_t failed = sqls.size();
    if (!pq_->enterPipelineMode(conn_)) {
      result_error(pq_, conn_, nullptr, err);
      return 0;
    }
    size_t sent = 0;
    for (; sent < sqls.size(); ++sent) {
      if (!pq_->sendQueryParams(conn_, sqls[sent].c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) break;
    }
    bool synced = pq_->pipelineSync(conn_) == 1;
    for (size_t i = 0; i < sent; ++i) {
      PGresult* last = nullptr;
      while (PGresult* r = pq_->getResult(conn_)) {
        if (last) pq_->clear(last);
        last = r;
      }
      results[i] = last;
      ExecStatusType st = pq_->resultStatus(last);
      bool ok = last && st != PGRES_FATAL_ERROR && st != PGRES_PIPELINE_ABORTED && st != PGRES_BAD_RESPONSE &&
                st != PGRES_NONFATAL_ERROR;
      if (!ok && failed == sqls.size()) {
        failed = i;
        result_error(pq_, conn_, last, err);
      }
      if (!last && pq_->status(conn_) == CONNECTION_BAD) break;
    }
    if (sent < sqls.size() && failed == sqls.size()) {
      failed = sent;
      result_error(pq_, conn_, nullptr, err);
    }
    if (synced && pq_->status(conn_) != CONNECTION_BAD) {
      // The sync's own result ends the exchange.
      for (int n = 0; n < 4; ++n) {
        PGresult* r = pq_->getResult(conn_);
        if (!r) continue;
        bool sync = pq_->resultStatus(r) == PGRES_PIPELINE_SYNC;
        pq_->clear(r);
        if (sync) break;
      }
    }
    pq_->exitPipelineMode(conn_);
    return failed;
  }

  const PqApi* pq_;
  PGconn* conn_;
  LinkSettings settings_;
  pid_t pid_;
  uint64_t serial_ = 0;
  std::string schema_;  // the search path as this session last set it; empty when not known
  bool schema_in_transaction_ = false;  // set inside a transaction, which may still undo it
  bool was_in_transaction_ = false;
  std::set<std::string> known_schemas_;
  PqCursor* stream_ = nullptr;           // the stream being read, if any
  std::set<PqCursor*> declared_;         // server cursors of the open transaction
  std::vector<std::string> pending_close_;
};

PqCursor::PqCursor(PqSession* session, Source source, std::string name)
    : session_(session), pq_(session->pq()), conn_(session->conn()), source_(source), name_(std::move(name)) {}

PqCursor::~PqCursor() {
  for (PGresult* r : queue_) pq_->clear(r);
  queue_.clear();
  if (source_ == Source::kStream && !done_) {
    // The rest of a stream is read and dropped. A short rest is simply
    // read; a long one is cancelled first, so that closing a cursor early
    // does not cost the whole result. PQcancel returns once the server has
    // the request, and the rest is read to its end before anything else
    // is sent, so the cancel cannot reach a later statement.
    int n = 0;
    while (PGresult* r = pq_->getResult(conn_)) {
      pq_->clear(r);
      if (++n == kReadBeforeCancel) {
        if (PGcancel* cancel = pq_->getCancel(conn_)) {
          char error[256];
          pq_->cancel(cancel, error, sizeof error);
          pq_->freeCancel(cancel);
        }
      }
    }
    session_->ended_stream(this);
  }
  if (source_ == Source::kDeclared) session_->closed(this, !lost_);
}

void PqCursor::start(PGresult* first) {
  int n = pq_->nfields(first);
  columns_.reset(n);
  types_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) describe(i, first);
  switch (source_) {
    case Source::kWhole:
      done_ = true;
      break;
    case Source::kStream:
      if (pq_->resultStatus(first) == PGRES_TUPLES_OK) {  // no rows at all: the stream has ended
        while (PGresult* rest = pq_->getResult(conn_)) pq_->clear(rest);
        done_ = true;
      } else {
        session_->started_stream(this);
      }
      break;
    case Source::kDeclared:
      session_->declared(this);
      if (pq_->ntuples(first) < batch_rows_) done_ = true;
      break;
  }
  push(first);
}

bool PqCursor::next_stream_result(LinkError& err) {
  PGresult* r = pq_->getResult(conn_);
  ExecStatusType st = pq_->resultStatus(r);
  if (st == PGRES_SINGLE_TUPLE) {
    push(r);
    return true;
  }
  // The end of the stream: a last, empty result, then none.
  done_ = true;
  session_->ended_stream(this);
  bool ok = st == PGRES_TUPLES_OK;
  if (!ok) result_error(pq_, conn_, r, err);
  if (r) pq_->clear(r);
  while (PGresult* rest = pq_->getResult(conn_)) pq_->clear(rest);
  return ok;
}

bool PqCursor::next_batch(LinkError& err) {
  std::string sql = "FETCH FORWARD " + std::to_string(batch_rows_) + " FROM " + name_;
  PGresult* r = pq_->execParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  if (pq_->resultStatus(r) != PGRES_TUPLES_OK) {
    result_error(pq_, conn_, r, err);
    if (r) pq_->clear(r);
    done_ = true;
    return false;
  }
  int got = pq_->ntuples(r);
  if (got < batch_rows_) done_ = true;
  // Size the next batch by what these rows weighed.
  size_t bytes = 0;
  for (int k = 0; k < got; ++k) {
    for (int i = 0; i < pq_->nfields(r); ++i) bytes += static_cast<size_t>(pq_->getlength(r, k, i)) + 8;
  }
  if (got > 0) {
    size_t per_row = bytes / static_cast<size_t>(got) + 1;
    size_t rows = kBatchBytes / per_row;
    batch_rows_ = rows < 16 ? 16 : rows > kMaxBatch ? kMaxBatch : static_cast<int>(rows);
  }
  push(r);
  return true;
}

bool PqCursor::detach(LinkError& err) {
  if (done_) return true;
  if (source_ == Source::kStream) {
    while (!done_) {
      if (!next_stream_result(err)) return false;
    }
    return true;
  }
  PGresult* r = pq_->execParams(conn_, ("FETCH ALL FROM " + name_).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  if (pq_->resultStatus(r) != PGRES_TUPLES_OK) {
    result_error(pq_, conn_, r, err);
    if (r) pq_->clear(r);
    return false;
  }
  push(r);
  done_ = true;
  session_->closed(this, true);
  return true;
}

int PqCursor::fetch(LinkError& err) {
  for (;;) {
    while (!queue_.empty() && row_ >= pq_->ntuples(queue_.front())) {
      pq_->clear(queue_.front());
      queue_.pop_front();
      row_ = 0;
    }
    if (!queue_.empty()) break;
    if (lost_) {
      err.rc = SQLLINK_RC_SQLERR;
      err.native = kErrLink;
      err.text = "the cursor ended with its transaction";
      return err.rc;
    }
    if (done_) return SQLLINK_RC_NODATA;
    bool more = source_ == Source::kStream ? next_stream_result(err) : next_batch(err);
    if (!more) return err.rc;
  }
  PGresult* r = queue_.front();
  for (int i = 0; i < columns_.count(); ++i) {
    if (!copy_value(r, i, err)) return err.rc;
  }
  ++row_;
  ++rows_;
  return SQLLINK_RC_OK;
}

void PqCursor::describe(int i, PGresult* r) {
  const char* name = pq_->fname(r, i);
  std::string_view n = name ? name : "";
  Oid type = pq_->ftype(r, i);
  int mod = pq_->fmod(r, i);
  types_[i] = type;
  switch (type) {
    case kBool:
    case kInt2:
      columns_.describe(i, n, SQLTYPE_SMALLINT, 2);
      break;
    case kInt4:
      columns_.describe(i, n, SQLTYPE_INT, 4);
      break;
    case kInt8:
    case kOid:
      columns_.describe_decimal(i, n, 19, 0);
      break;
    case kFloat4:
    case kFloat8:
      columns_.describe(i, n, SQLTYPE_FLOAT, 8);
      break;
    case kNumeric:
      if (mod < kTypmodHeader) {
        columns_.describe(i, n, SQLTYPE_FLOAT, 8);
      } else {
        columns_.describe_decimal(i, n, ((mod - kTypmodHeader) >> 16) & 0xFFFF, (mod - kTypmodHeader) & 0xFFFF);
      }
      break;
    case kBpchar:
      if (mod > kTypmodHeader && mod - kTypmodHeader <= 0xFFFF) {
        columns_.describe(i, n, SQLTYPE_CHAR, static_cast<unsigned>(mod - kTypmodHeader));
      } else {
        columns_.describe(i, n, SQLTYPE_VARCHAR, 0);
      }
      break;
    case kBytea:
      columns_.describe(i, n, SQLTYPE_BINARY, 0);
      break;
    default:
      columns_.describe(i, n, SQLTYPE_VARCHAR, 0);
  }
}

bool PqCursor::copy_value(PGresult* r, int i, LinkError& err) {
  if (pq_->getisnull(r, row_, i)) {
    columns_.set_null(i);
    return true;
  }
  std::string_view text(pq_->getvalue(r, row_, i), static_cast<size_t>(pq_->getlength(r, row_, i)));
  ValueError ve;
  bool ok;
  if (types_[i] == kBool) {
    ok = columns_.set_integer(i, text == "t" ? 1 : 0, ve);
  } else if (types_[i] == kBytea) {
    ok = decode_bytea(text, scratch_);
    if (!ok) ve = {kErrLink, "bytea value not in hex output form"};
    ok = ok && columns_.set_bytes(i, scratch_, ve);
  } else {
    ok = columns_.set_text(i, text, ve);
  }
  if (!ok) {
    err.rc = SQLLINK_RC_SQLERR;
    err.native = ve.native;
    err.text = "column " + std::to_string(i + 1) + ": " + ve.text;
  }
  return ok;
}


}  // namespace

std::unique_ptr<Session> open_pq_session(const ConnectText& text, const LinkSettings& settings, LinkError& err) {
  std::string missing;
  const PqApi* pq = load_pq(settings.pq_library, missing);
  if (!pq) {
    err.rc = SQLLINK_RC_NOLINK;
    err.native = kErrLink;
    err.text = missing;
    return nullptr;
  }
  std::vector<const char*> keys = {"dbname", "application_name", "client_encoding"};
  std::vector<const char*> values = {text.server.c_str(), "qxvsqi", "UTF8"};
  if (!text.user.empty()) {
    keys.push_back("user");
    values.push_back(text.user.c_str());
  }
  if (!text.password.empty()) {
    keys.push_back("password");
    values.push_back(text.password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = pq->connectdbParams(keys.data(), values.data(), 1);
  if (!conn || pq->status(conn) != CONNECTION_OK) {
    err.rc = SQLLINK_RC_SQLERR;
    err.native = kErrLink;
    err.text = conn ? pq->errorMessage(conn) : "out of memory";
    while (!err.text.empty() && (err.text.back() == '\n' || err.text.back() == ' ')) err.text.pop_back();
    if (conn) pq->finish(conn);
    return nullptr;
  }
  pq->setNoticeProcessor(conn, ignore_notice, nullptr);
  auto session = std::make_unique<PqSession>(pq, conn, settings);
  // Doubled quotes are then the only escape in a plain string; a lock wait
  // ends in an error after the set time instead of hanging.
  if (session->command("SET standard_conforming_strings = on", err) != SQLLINK_RC_OK ||
      session->command("SET lock_timeout = " + std::to_string(settings.lock_wait_ms > 0 ? settings.lock_wait_ms : 1), err) != SQLLINK_RC_OK) {
    return nullptr;
  }
  return session;
}

}  // namespace qxvsqi
