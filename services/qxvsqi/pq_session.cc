// The PostgreSQL engine: each database is a schema, selected through the
// search path. Results with rows are read through server-side cursors in
// batches, so a fetch is not a round trip per row and a large result never
// sits whole in this process.
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "common/ascii.h"
#include "dialect.h"
#include "hex_digits.h"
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
  } else {
    err.native = kErrLink;
  }
}

// bytea in the server's hex output form: "\\x" and two digits a byte.
bool decode_bytea(std::string_view text, std::string& out) {
  out.clear();
  return text.substr(0, 2) == "\\x" && decode_hex(text.substr(2), out);
}

class PqCursor : public Cursor {
 public:
  // A named server cursor read in batches, or (empty name) one result.
  PqCursor(const PqApi* pq, PGconn* conn, std::string name, PGresult* only)
      : pq_(pq), conn_(conn), name_(std::move(name)), batch_(pq, only), done_(only != nullptr) {}

  ~PqCursor() override {
    batch_.reset(nullptr);
    if (name_.empty()) return;
    // A failed CLOSE would abort the caller's transaction: inside one, close
    // only a cursor that still exists; in a failed one, leave it to the
    // rollback or the disconnect.
    PGTransactionStatusType status = pq_->transactionStatus(conn_);
    if (status == PQTRANS_INERROR || status == PQTRANS_UNKNOWN) return;
    if (status == PQTRANS_INTRANS) {
      const char* params[] = {name_.c_str()};
      ResultPtr r(pq_, pq_->execParams(conn_, "SELECT 1 FROM pg_cursors WHERE name = $1", 1, nullptr, params,
                                       nullptr, nullptr, 0));
      if (pq_->resultStatus(r.get()) != PGRES_TUPLES_OK || pq_->ntuples(r.get()) == 0) return;
    }
    ResultPtr r(pq_, pq_->execParams(conn_, ("CLOSE " + name_).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  }

  // Reads the first batch, which also describes the columns.
  int start(LinkError& err) {
    if (!name_.empty() && !next_batch(err)) return err.rc;
    PGresult* r = batch_.get();
    int n = pq_->nfields(r);
    columns_.reset(n);
    types_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) describe(i, r);
    return SQLLINK_RC_OK;
  }

  int fetch(LinkError& err) override {
    if (row_ >= pq_->ntuples(batch_.get())) {
      if (done_) return SQLLINK_RC_NODATA;
      if (!next_batch(err)) return err.rc;
      if (pq_->ntuples(batch_.get()) == 0) return SQLLINK_RC_NODATA;
    }
    PGresult* r = batch_.get();
    for (int i = 0; i < columns_.count(); ++i) {
      if (!copy_value(r, i, err)) return err.rc;
    }
    ++row_;
    ++rows_;
    return SQLLINK_RC_OK;
  }

 private:
  bool next_batch(LinkError& err) {
    std::string sql = "FETCH FORWARD " + std::to_string(batch_rows_) + " FROM " + name_;
    batch_.reset(pq_->execParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    row_ = 0;
    if (pq_->resultStatus(batch_.get()) != PGRES_TUPLES_OK) {
      result_error(pq_, conn_, batch_.get(), err);
      batch_.reset(nullptr);
      done_ = true;
      return false;
    }
    int got = pq_->ntuples(batch_.get());
    if (got < batch_rows_) done_ = true;
    // Size the next batch by what these rows weighed.
    size_t bytes = 0;
    for (int k = 0; k < got; ++k) {
      for (int i = 0; i < pq_->nfields(batch_.get()); ++i) bytes += static_cast<size_t>(pq_->getlength(batch_.get(), k, i)) + 8;
    }
    if (got > 0) {
      size_t per_row = bytes / static_cast<size_t>(got) + 1;
      size_t rows = kBatchBytes / per_row;
      batch_rows_ = rows < 16 ? 16 : rows > kMaxBatch ? kMaxBatch : static_cast<int>(rows);
    }
    return true;
  }

  void describe(int i, PGresult* r) {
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

  bool copy_value(PGresult* r, int i, LinkError& err) {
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

  const PqApi* pq_;
  PGconn* conn_;
  std::string name_;
  ResultPtr batch_;
  bool done_;
  int row_ = 0;
  int batch_rows_ = kFirstBatch;
  std::vector<Oid> types_;
  std::string scratch_;
};

void ignore_notice(void*, const char*) {}

class PqSession : public Session {
 public:
  PqSession(const PqApi* pq, PGconn* conn, const LinkSettings& settings) : pq_(pq), conn_(conn), settings_(settings) {}
  ~PqSession() override { pq_->finish(conn_); }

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
    if (pq_->transactionStatus(conn_) == PQTRANS_IDLE) known_schemas_.insert(schema);
    schema_ = schema;
    schema_in_transaction_ = pq_->transactionStatus(conn_) != PQTRANS_IDLE;
    return SQLLINK_RC_OK;
  }

  int execute(std::string_view sql, int cursor_number, std::unique_ptr<Cursor>& cursor, int64_t& rows,
              LinkError& err) override {
    rows = 0;
    std::string text(sql);
    if (statement_kind(sql, Engine::kPostgres) == StatementKind::kQuery) {
      std::string name = "qxc" + std::to_string(static_cast<unsigned>(cursor_number)) + "_" + std::to_string(++serial_);
      int rc = command("DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + text, err);
      if (rc != SQLLINK_RC_OK) return rc;
      auto c = std::make_unique<PqCursor>(pq_, conn_, name, nullptr);
      rc = c->start(err);
      if (rc != SQLLINK_RC_OK) return rc;
      cursor = std::move(c);
      return SQLLINK_RC_OK;
    }
    PGresult* r = pq_->execParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    ExecStatusType status = pq_->resultStatus(r);
    if (status == PGRES_TUPLES_OK) {  // RETURNING, SHOW: a small result kept whole
      auto c = std::make_unique<PqCursor>(pq_, conn_, std::string(), r);
      c->start(err);
      cursor = std::move(c);
      return SQLLINK_RC_OK;
    }
    ResultPtr hold(pq_, r);
    settle_schema(status == PGRES_COMMAND_OK ? pq_->cmdStatus(r) : "");
    if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
      result_error(pq_, conn_, r, err);
      return err.rc;
    }
    const char* n = pq_->cmdTuples(r);
    rows = n && *n ? std::atoll(n) : 0;
    return SQLLINK_RC_OK;
  }

  bool in_transaction() override { return pq_->transactionStatus(conn_) != PQTRANS_IDLE; }

  void abort() override {
    if (pq_->transactionStatus(conn_) != PQTRANS_IDLE) {
      LinkError ignored;
      command("ROLLBACK", ignored);
    }
  }

 private:
  // After a statement: when the transaction that set the search path has
  // ended other than by a commit, the path is what it was before.
  void settle_schema(const char* command_status) {
    if (!schema_in_transaction_ || pq_->transactionStatus(conn_) != PQTRANS_IDLE) return;
    schema_in_transaction_ = false;
    if (!command_status || std::strcmp(command_status, "COMMIT") != 0) schema_.clear();
  }

  const PqApi* pq_;
  PGconn* conn_;
  LinkSettings settings_;
  uint64_t serial_ = 0;
  std::string schema_;  // the search path as this session last set it; empty when not known
  bool schema_in_transaction_ = false;  // set inside a transaction, which may still undo it
  std::set<std::string> known_schemas_;
};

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
