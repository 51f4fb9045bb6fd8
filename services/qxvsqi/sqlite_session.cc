// The embedded engine: each database is a file DIR/NAME.db in WAL mode.
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <list>
#include <map>
#include <string>

#include "dialect.h"
#include "insert_shape.h"
#include "sql_lexer.h"
#include "session.h"

namespace qxvsqi {
namespace {

// At most this many prepared INSERT shapes are kept per database; adding the 33rd drops the least
// recently used.
constexpr size_t kCachedShapes = 32;

// Maps SQLite's extended code to the link's error numbers. The low byte of an extended code is its
// primary code, so every BUSY or LOCKED variant becomes a lock timeout.
void sqlite_error(sqlite3* db, LinkError& err) {
  int ext = sqlite3_extended_errcode(db);
  std::string text = sqlite3_errmsg(db);
  err.rc = SQLLINK_RC_SQLERR;
  err.text = text;
  if (ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
    err.native = kErrPrimaryKey;
  } else if (ext == SQLITE_CONSTRAINT_UNIQUE) {
    err.native = kErrUniqueIndex;
  } else if ((ext & 0xFF) == SQLITE_FULL) {
    err.native = kErrNoSpace;
  } else if ((ext & 0xFF) == SQLITE_BUSY || (ext & 0xFF) == SQLITE_LOCKED) {
    err.native = kErrLockTimeout;
    err.text = "lock wait timed out: " + text;
  } else if (text.rfind("no such table", 0) == 0) {
    err.native = kErrNoTable;
  } else {
    // Other errors report SQLite's extended code itself as the native number.
    err.native = ext;
  }
}

// A plain substring test, as SQLite's own affinity rules use; "POINT" counts as containing "INT".
bool contains_word(std::string_view upper_type, std::string_view word) {
  return upper_type.find(word) != std::string_view::npos;
}

// "(p" or "(p,s)" after the type name.
void type_arguments(std::string_view type, int& p, int& s) {
  // p stays -1 when there are no usable arguments.
  p = -1;
  s = 0;
  size_t open = type.find('(');
  if (open == std::string_view::npos) return;
  std::string args(type.substr(open + 1));
  char* end = nullptr;
  long a = std::strtol(args.c_str(), &end, 10);
  // For "DECIMAL(10, 2)" this reads p 10. The spaces before the comma are skipped below, and
  // strtol skips the one before 2, giving s 2.
  if (end == args.c_str() || a < 0 || a > 100000) return;
  p = static_cast<int>(a);
  while (*end == ' ') ++end;
  if (*end == ',') {
    long b = std::strtol(end + 1, &end, 10);
    if (b >= 0 && b <= 1000) s = static_cast<int>(b);
  }
}

// Declared types by SQLite's own affinity words; an expression without a
// declared type takes the type of its first value.
void describe_column(ResultColumns& cols, int i, sqlite3_stmt* stmt, bool have_row) {
  const char* name = sqlite3_column_name(stmt, i);
  std::string_view n = name ? name : "";
  const char* decl = sqlite3_column_decltype(stmt, i);
  if (!decl) {
    // Without a row, an undeclared expression column is described as VARCHAR.
    int type = have_row ? sqlite3_column_type(stmt, i) : SQLITE_NULL;
    if (type == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_column_int64(stmt, i);
      // An integer beyond 32 bits is described as decimal(19,0), which holds any 64-bit value.
      if (v >= INT32_MIN && v <= INT32_MAX) {
        cols.describe(i, n, SQLTYPE_INT, 4);
      } else {
        cols.describe_decimal(i, n, 19, 0);
      }
    } else if (type == SQLITE_FLOAT) {
      cols.describe(i, n, SQLTYPE_FLOAT, 8);
    } else if (type == SQLITE_BLOB) {
      cols.describe(i, n, SQLTYPE_BINARY, 0);
    } else {
      cols.describe(i, n, SQLTYPE_VARCHAR, 0);
    }
    return;
  }
  std::string upper(decl);
  for (char& c : upper) c = qx::ascii::to_upper(c);
  int p = 0, s = 0;
  type_arguments(upper, p, s);
  // Order matters: BIGINT and SMALLINT both contain INT, so they are tested before the plain INT
  // case.
  if (contains_word(upper, "BIGINT") || contains_word(upper, "INT8")) {
    cols.describe_decimal(i, n, 19, 0);
  } else if (contains_word(upper, "SMALLINT") || contains_word(upper, "TINYINT") || contains_word(upper, "INT2")) {
    cols.describe(i, n, SQLTYPE_SMALLINT, 2);
  } else if (contains_word(upper, "INT")) {
    cols.describe(i, n, SQLTYPE_INT, 4);
  } else if ((contains_word(upper, "CHAR") || contains_word(upper, "CHARACTER")) &&
             !contains_word(upper, "VAR") && p > 0 && p <= 0xFFFF) {
    cols.describe(i, n, SQLTYPE_CHAR, static_cast<unsigned>(p));
  } else if (contains_word(upper, "CHAR") || contains_word(upper, "CLOB") || contains_word(upper, "TEXT")) {
    cols.describe(i, n, SQLTYPE_VARCHAR, 0);
  } else if (contains_word(upper, "BLOB") || contains_word(upper, "BINARY") || contains_word(upper, "BYTEA")) {
    cols.describe(i, n, SQLTYPE_BINARY, 0);
  } else if (contains_word(upper, "REAL") || contains_word(upper, "FLOA") || contains_word(upper, "DOUB")) {
    cols.describe(i, n, SQLTYPE_FLOAT, 8);
  } else if ((contains_word(upper, "NUMERIC") || contains_word(upper, "DECIMAL")) && p > 0) {
    cols.describe_decimal(i, n, p, s);
  } else if (contains_word(upper, "NUMERIC") || contains_word(upper, "DECIMAL")) {
    cols.describe(i, n, SQLTYPE_FLOAT, 8);
  } else {
    cols.describe(i, n, SQLTYPE_VARCHAR, 0);
  }
}

// Wraps a statement that has already been stepped once. first_step holds that result and is
// replayed by the first fetch, so the first row is not lost. The statement is finalized with the
// cursor.
class SqliteCursor : public Cursor {
 public:
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, int first_step) : db_(db), stmt_(stmt), pending_(first_step) {
    int n = sqlite3_column_count(stmt);
    columns_.reset(n);
    // Undeclared column types are taken from the first row when there is one.
    for (int i = 0; i < n; ++i) describe_column(columns_, i, stmt, first_step == SQLITE_ROW);
  }
  ~SqliteCursor() override { sqlite3_finalize(stmt_); }

  int fetch(LinkError& err) override {
    int step = pending_;
    pending_ = -1;
    // pending_ of -1 means no step is saved. After SQLITE_DONE, done_ keeps later fetches from
    // stepping the finished statement again.
    if (step < 0) step = done_ ? SQLITE_DONE : sqlite3_step(stmt_);
    if (step == SQLITE_DONE) {
      done_ = true;
      return SQLLINK_RC_NODATA;
    }
    if (step != SQLITE_ROW) {
      sqlite_error(db_, err);
      return err.rc;
    }
    for (int i = 0; i < columns_.count(); ++i) {
      // A value the column cannot take stops the row with that error; columns before it already
      // hold the new row's values.
      if (!copy_value(i, err)) return err.rc;
    }
    // Only complete rows are counted.
    ++rows_;
    return SQLLINK_RC_OK;
  }

 private:
  bool copy_value(int i, LinkError& err) {
    ValueError ve;
    bool ok = true;
    // One column lookup; the value stays valid until the next step.
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    switch (sqlite3_value_type(value)) {
      case SQLITE_NULL:
        columns_.set_null(i);
        break;
      case SQLITE_INTEGER:
        ok = columns_.set_integer(i, sqlite3_value_int64(value), ve);
        break;
      case SQLITE_FLOAT:
        ok = columns_.set_double(i, sqlite3_value_double(value), ve);
        break;
      case SQLITE_BLOB: {
        const void* p = sqlite3_value_blob(value);
        int len = sqlite3_value_bytes(value);
        // A zero-length blob can come back as a null pointer, so the length is forced to 0 then.
        ok = columns_.set_bytes(i, std::string_view(static_cast<const char*>(p), p ? len : 0), ve);
        break;
      }
      default: {
        // The text is fetched before its byte count, so the count is that of the UTF-8 text.
        const unsigned char* p = sqlite3_value_text(value);
        int len = sqlite3_value_bytes(value);
        ok = columns_.set_text(i, std::string_view(reinterpret_cast<const char*>(p), p ? len : 0), ve);
      }
    }
    if (!ok) {
      err.rc = SQLLINK_RC_SQLERR;
      err.native = ve.native;
      // Column numbers in the message start at 1.
      err.text = "column " + std::to_string(i + 1) + ": " + ve.text;
    }
    return ok;
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int pending_;
  bool done_ = false;
};

// Prepared INSERTs by shape, least recently used dropped first.
class ShapeCache {
 public:
  // Every cached statement is finalized here, before the owning connection is closed.
  ~ShapeCache() {
    for (auto& e : order_) sqlite3_finalize(e.second);
  }
  sqlite3_stmt* find(const std::string& shape) {
    // Rows of one table come one after another: the first entry first.
    if (!order_.empty() && order_.front().first == shape) return order_.front().second;
    auto it = index_.find(shape);
    if (it == index_.end()) return nullptr;
    // splice moves the hit to the front without invalidating the iterator stored in index_.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void add(const std::string& shape, sqlite3_stmt* stmt) {
    if (order_.size() == kCachedShapes) {
      sqlite3_finalize(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(shape, stmt);
    // If the index insert throws, the new list entry is removed, so neither structure refers to
    // stmt.
    try {
      index_[shape] = order_.begin();
    } catch (...) {
      order_.pop_front();  // all or nothing: the caller still owns stmt
      throw;
    }
  }

 private:
  // Most recently used first; the back is evicted.
  std::list<std::pair<std::string, sqlite3_stmt*>> order_;
  // Maps each shape's text to its node in order_.
  std::map<std::string, std::list<std::pair<std::string, sqlite3_stmt*>>::iterator> index_;
};

struct Database {
  sqlite3* db = nullptr;
  ShapeCache shapes;  // declared after db: finalized before the close below
  ~Database() = default;
};

class SqliteSession : public Session {
 public:
  SqliteSession(std::string dir, const LinkSettings& settings) : dir_(std::move(dir)), settings_(settings) {}
  // Destroying a Database finalizes its cached statements, and only then is its connection closed.
  ~SqliteSession() override {
    for (auto& [name, d] : databases_) {
      sqlite3* db = d->db;
      d.reset();
      sqlite3_close_v2(db);
    }
  }

  int use(std::string_view name, LinkError& err) override {
    // A database opened before is just made current again, with no file check.
    auto it = databases_.find(std::string(name));
    if (it != databases_.end()) {
      current_ = it->second.get();
      return SQLLINK_RC_OK;
    }
    std::string path = dir_ + "/" + std::string(name) + ".db";
    // Without create_databases, a missing file is refused instead of being created empty.
    bool exists = access(path.c_str(), F_OK) == 0;
    if (!exists && !settings_.create_databases) {
      err.native = kErrNoDatabase;
      err.text = "database '" + std::string(name) + "' does not exist";
      return err.rc = SQLLINK_RC_SQLERR;
    }
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is added only when the file does not exist yet.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      err.native = kErrNoDatabase;
      // A failed open may still return a handle carrying the message, or no handle at all when
      // allocation failed.
      err.text = "cannot open database '" + std::string(name) + "': " + (db ? sqlite3_errmsg(db) : "no memory");
      sqlite3_close_v2(db);
      return err.rc = SQLLINK_RC_SQLERR;
    }
    // Closed on every way out until the session holds it, a failed
    // allocation included.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(db, sqlite3_close_v2);
    // Extended codes are needed for sqlite_error's mapping of constraint and busy errors.
    sqlite3_extended_result_codes(db, 1);
    // A locked database is retried for up to lock_wait_ms (10000 by default) before SQLITE_BUSY is
    // returned.
    sqlite3_busy_timeout(db, settings_.lock_wait_ms);
    std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=";
    pragmas += settings_.full_sync ? "FULL;" : "NORMAL;";
    if (sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite_error(db, err);
      // owned closes the connection on this return.
      return err.rc;
    }
    // Current only once it is stored: a failed insert leaves no dangling pointer.
    auto placed = databases_.emplace(std::string(name), std::make_unique<Database>()).first;
    placed->second->db = owned.release();
    current_ = placed->second.get();
    return SQLLINK_RC_OK;
  }

  int execute(std::string_view sql, int, std::unique_ptr<Cursor>& cursor, int64_t& rows,
              LinkError& err) override {
    rows = 0;
    if (!current_) {
      err.native = kErrLink;
      err.text = "no database selected: send USE name first";
      return err.rc = SQLLINK_RC_SQLERR;
    }
    sqlite3* db = current_->db;
    // When split_insert fills shape_ from the text, the statement runs through the cached prepared
    // shape instead of a fresh prepare.
    if (split_insert(sql, shape_)) return run_shape(db, rows, err);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
      sqlite_error(db, err);
      return err.rc;
    }
    // tail marks where prepare stopped after the first statement.
    size_t used = static_cast<size_t>(tail - sql.data());
    // prepare compiles only the first statement, so anything after it other than blanks and
    // comments is refused.
    if (has_more_than_blanks(sql.substr(used), Engine::kSqlite)) {
      sqlite3_finalize(stmt);
      err.native = kErrLink;
      err.text = "one statement at a time: text follows the first statement";
      return err.rc = SQLLINK_RC_SQLERR;
    }
    // A null statement with SQLITE_OK means the text held no SQL.
    if (!stmt) return SQLLINK_RC_OK;  // only blanks and comments
    int step = sqlite3_step(stmt);
    // A statement with result columns becomes a cursor even when its first step is DONE, so an
    // empty SELECT still reports its columns.
    if (sqlite3_column_count(stmt) > 0 && (step == SQLITE_ROW || step == SQLITE_DONE)) {
      // Finalized here unless the cursor came to hold it: a failed
      // allocation would otherwise keep it, and its closed database, for good.
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
      cursor = std::make_unique<SqliteCursor>(db, stmt, step);
      owned.release();
      return SQLLINK_RC_OK;
    }
    if (step != SQLITE_DONE && step != SQLITE_ROW) {
      sqlite_error(db, err);
      sqlite3_finalize(stmt);
      return err.rc;
    }
    // sqlite3_changes64 gives the rows changed by this statement.
    rows = sqlite3_changes64(db);
    sqlite3_finalize(stmt);
    return SQLLINK_RC_OK;
  }

  // Autocommit is off in a database exactly while it has an open transaction.
  bool in_transaction() override {
    for (auto& [name, d] : databases_) {
      if (!sqlite3_get_autocommit(d->db)) return true;
    }
    return false;
  }

  bool execute_values(std::string_view sql, const SQLLINK_VALUES& values, int64_t& rows, LinkError& err,
                      int& rc) override {
    rows = 0;
    // Returning false hands the statement back to execute(): either no database is selected, or
    // the value places do not fit the text.
    if (!current_ || !shape_of(sql, values, bound_shape_)) return false;
    sqlite3* db = current_->db;
    sqlite3_stmt* stmt = prepared(db, bound_shape_, err);
    // Returning true with rc set tells the caller the statement was handled, here by failing.
    if (!stmt) {
      rc = err.rc;
      return true;
    }
    for (int k = 0; k < values.count; ++k) {
      const SQLLINK_VALUE& v = values.value[k];
      switch (v.type) {
        case SQLLINK_VALUE_INTEGER:
          sqlite3_bind_int64(stmt, k + 1, v.integer);
          break;
        case SQLLINK_VALUE_BLOB:
          // An empty value binds "" so SQLite gets a non-null pointer and stores an empty value,
          // not NULL. With SQLITE_STATIC, the caller's buffers must stay valid until step_insert
          // clears the bindings.
          sqlite3_bind_blob64(stmt, k + 1, v.len ? v.data : "", static_cast<sqlite3_uint64>(v.len), SQLITE_STATIC);
          break;
        case SQLLINK_VALUE_DECIMAL:
          // A whole-number decimal binds as an integer. Any other decimal falls through to text,
          // which shape_of has already wrapped in CAST(? AS REAL).
          if (bind_whole_number(stmt, k + 1, std::string_view(v.data, static_cast<size_t>(v.len)))) break;
          [[fallthrough]];
        default:
          sqlite3_bind_text64(stmt, k + 1, v.len ? v.data : "", static_cast<sqlite3_uint64>(v.len), SQLITE_STATIC,
                              SQLITE_UTF8);
      }
    }
    rc = step_insert(db, stmt, rows, err);
    return true;
  }

  void abort() override {
    for (auto& [name, d] : databases_) {
      // Every database with an open transaction is rolled back, and ROLLBACK errors are ignored.
      if (!sqlite3_get_autocommit(d->db)) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }

 private:
  // The statement of a shape, prepared once per database; null on an error.
  sqlite3_stmt* prepared(sqlite3* db, const std::string& shape, LinkError& err) {
    // The cache belongs to the current database, since a statement is tied to its connection.
    sqlite3_stmt* stmt = current_->shapes.find(shape);
    if (stmt) return stmt;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, shape.data(), static_cast<int>(shape.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           &tail) != SQLITE_OK) {
      sqlite_error(db, err);
      return nullptr;
    }
    // A shape must be exactly one statement, the same rule execute applies to plain text.
    if (!stmt || has_more_than_blanks(std::string_view(tail, shape.data() + shape.size() - tail), Engine::kSqlite)) {
      sqlite3_finalize(stmt);
      err.rc = SQLLINK_RC_SQLERR;
      err.native = kErrLink;
      err.text = "one statement at a time: text follows the first statement";
      return nullptr;
    }
    try {
      current_->shapes.add(shape, stmt);
    } catch (...) {
      sqlite3_finalize(stmt);  // not kept: nothing else would finalize it
      throw;
    }
    return stmt;
  }

  // The text with a parameter in place of each value's literal: a decimal
  // as CAST(? AS REAL) bound to its digits, which SQLite reads exactly as
  // the literal. False when the places do not fit the text.
  static bool shape_of(std::string_view sql, const SQLLINK_VALUES& values, std::string& shape) {
    shape.clear();
    size_t at = 0;
    for (int k = 0; k < values.count; ++k) {
      const SQLLINK_VALUE& v = values.value[k];
      // Rejects a negative offset, an empty place, a negative length, or a length without data.
      if (v.offset < 0 || v.length <= 0 || v.len < 0 || (v.len > 0 && !v.data)) return false;
      size_t begin = static_cast<size_t>(v.offset), end = begin + static_cast<size_t>(v.length);
      // Places must come in text order without overlapping. For example, INSERT INTO t
      // VALUES(1.50,'x') with both literals marked gives INSERT INTO t VALUES(CAST(? AS REAL),?).
      if (begin < at || end > sql.size()) return false;
      shape.append(sql.data() + at, begin - at);
      bool whole = v.type == SQLLINK_VALUE_DECIMAL && whole_number(std::string_view(v.data, static_cast<size_t>(v.len)));
      shape += v.type == SQLLINK_VALUE_DECIMAL && !whole ? "CAST(? AS REAL)" : "?";
      at = end;
    }
    shape.append(sql.data() + at, sql.size() - at);
    // A 0x literal outside the values would need the dialect's rewrite.
    return shape.find("0x") == std::string::npos && shape.find("0X") == std::string::npos;
  }

  // A decimal literal without a point that fits 64 bits: SQLite reads it
  // as an integer.
  static bool whole_number(std::string_view t, int64_t* out = nullptr) {
    int64_t n = 0;
    // from_chars must consume the whole text: "42" and "-7" pass, while "1.5", "+3" and
    // "99999999999999999999" fail.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    if (out) *out = n;
    return true;
  }
  static bool bind_whole_number(sqlite3_stmt* stmt, int k, std::string_view t) {
    int64_t n = 0;
    if (!whole_number(t, &n)) return false;
    sqlite3_bind_int64(stmt, k, n);
    return true;
  }

  static int step_insert(sqlite3* db, sqlite3_stmt* stmt, int64_t& rows, LinkError& err) {
    int step = sqlite3_step(stmt);
    int rc = SQLLINK_RC_OK;
    if (step == SQLITE_DONE || step == SQLITE_ROW) {
      rows = sqlite3_changes64(db);
    } else {
      sqlite_error(db, err);
      rc = err.rc;
    }
    // Reset and clear run on success and failure alike, so the cached statement is ready for the
    // next row and keeps no pointer into this call's buffers.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
  }

  int run_shape(sqlite3* db, int64_t& rows, LinkError& err) {
    sqlite3_stmt* stmt = prepared(db, shape_.shape, err);
    if (!stmt) return err.rc;
    // Parameter numbers start at 1.
    int k = 1;
    for (const ShapeValue& v : shape_.values) {
      switch (v.kind) {
        case ShapeValue::kInteger:
          sqlite3_bind_int64(stmt, k, v.integer);
          break;
        case ShapeValue::kReal:
        case ShapeValue::kText:
          // SQLITE_STATIC relies on shape_.values staying unchanged until step_insert clears the
          // bindings.
          sqlite3_bind_text64(stmt, k, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        case ShapeValue::kBlob:
          sqlite3_bind_blob64(stmt, k, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
          break;
      }
      ++k;
    }
    return step_insert(db, stmt, rows, err);
  }

  std::string dir_;
  LinkSettings settings_;
  std::map<std::string, std::unique_ptr<Database>> databases_;
  // Points into databases_; null until the first successful use.
  Database* current_ = nullptr;
  // Filled by split_insert and reused from statement to statement.
  InsertShape shape_;
  std::string bound_shape_;  // kept from statement to statement, with its buffer
};

}  // namespace

std::unique_ptr<Session> open_sqlite_session(const ConnectText& text, const LinkSettings& settings,
                                             LinkError& err) {
  // server names the database directory. Write and search permission are needed to create the .db
  // files and their WAL side files there.
  if (access(text.server.c_str(), W_OK | X_OK) != 0) {
    err.rc = SQLLINK_RC_SQLERR;
    err.native = kErrNoDatabase;
    err.text = "SQLite directory " + text.server + " is not a writable directory";
    return nullptr;
  }
  return std::make_unique<SqliteSession>(text.server, settings);
}

}  // namespace qxvsqi
