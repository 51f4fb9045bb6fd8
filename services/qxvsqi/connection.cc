/*
 * Keeps one connection's SQLCA in step with each call. fail writes an error's code, text and
 * state; succeed writes a row count and clears old error text only when some is present;
 * note_transaction records whether the session holds an open transaction. connect parses the text,
 * opens an SQLite or PostgreSQL session and may switch database. send handles USE itself,
 * translates other statements for the engine and keeps any resulting cursor by number for fetch
 * and free_cursor. disconnect aborts the session, except in a forked child, which only lets go of
 * it.
 */
#include "connection.h"

#include <unistd.h>

#include <cstring>

#include "dialect.h"
#include "sql_lexer.h"

namespace qxvsqi {
namespace {

// The field is blank-padded with no NUL, and longer text is cut to the field: "ab" in 5 bytes
// becomes "ab   ".
void set_text(char* field, size_t size, std::string_view text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

// The database of a "USE name" statement, or an empty view. `is_use` tells
// whether the statement was a USE at all (then a bad name is refused).
std::string_view use_target(std::string_view statement, bool& is_use) {
  // The statement is lexed as SQLite whatever the engine, and words counts non-blank tokens. "USE
  // sales;" gives USE, the name sales and an allowed ';'. A bare "USE" returns an empty name with
  // is_use set, which is_plain_identifier then refuses.
  SqlLexer lexer(statement, Engine::kSqlite);
  std::string_view name;
  int words = 0;
  is_use = false;
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    if (t == Token::kSpace || t == Token::kComment) continue;
    if (words == 0) {
      if (t != Token::kWord || !word_is(lexer.text(), "USE")) return {};
      is_use = true;
    } else if (words == 1) {
      name = lexer.text();
    } else if (!(words == 2 && t == Token::kPunct && lexer.text() == ";")) {
      return {};  // more than one name: refused as not a plain identifier
    }
    ++words;
  }
  return name;
}

}  // namespace

// The pid is kept so that disconnect can recognise a forked child's copy of this connection.
Connection::Connection() : pid_(getpid()) {
  std::memset(&sqlca_, 0, sizeof sqlca_);
  std::memcpy(sqlca_.sqlcaid, "SQLCA   ", 8);
  sqlca_.sqlcabc = sizeof sqlca_;
  set_text(sqlca_.sqlerrtxt, sizeof sqlca_.sqlerrtxt, "");
}

void Connection::note_transaction() {
  sqlca_.sqlerrd[SQLCA_TXN_OPEN] = session_ && session_->in_transaction() ? 1 : 0;
}

int Connection::fail(const LinkError& err) {
  // Failure always gives a negative sqlcode: a positive native code is negated, a negative one is
  // kept and 0 becomes -1. For example, native 19 gives sqlcode -19, while sqlerrd[0] keeps 19.
  sqlca_.sqlcode = err.native > 0 ? -err.native : (err.native < 0 ? err.native : -1);
  sqlca_.sqlerrd[0] = err.native;
  sqlca_.sqlerrd[2] = 0;
  // sqlerrml gives the length actually stored, so text longer than the field reports the field's
  // size.
  size_t n = err.text.size() < sizeof sqlca_.sqlerrtxt ? err.text.size() : sizeof sqlca_.sqlerrtxt;
  set_text(sqlca_.sqlerrtxt, sizeof sqlca_.sqlerrtxt, err.text);
  sqlca_.sqlerrml = static_cast<int16_t>(n);
  set_text(sqlca_.sqlstate, sizeof sqlca_.sqlstate, err.sqlstate);
  note_transaction();
  return err.rc;
}

void Connection::succeed(int64_t rows) {
  sqlca_.sqlcode = 0;
  sqlca_.sqlerrd[0] = 0;
  sqlca_.sqlerrd[2] = rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
  if (sqlca_.sqlerrml != 0 || sqlca_.sqlstate[0] != '0') {  // cleared once, not on every row
    sqlca_.sqlerrml = 0;
    set_text(sqlca_.sqlerrtxt, sizeof sqlca_.sqlerrtxt, "");
    set_text(sqlca_.sqlstate, sizeof sqlca_.sqlstate, "00000");
  }
}

int Connection::connect(std::string_view connect_text, std::string_view database) {
  LinkError err;
  ConnectText parsed;
  if (!parse_connect_text(connect_text, parsed, err.text)) {
    err.native = kErrLink;
    return fail(err);
  }
  LinkSettings settings = read_link_settings();
  std::unique_ptr<Session> session = parsed.engine == Engine::kSqlite ? open_sqlite_session(parsed, settings, err)
                                                                      : open_pq_session(parsed, settings, err);
  if (!session) return fail(err);
  std::memcpy(sqlca_.sqlerrp, parsed.engine == Engine::kSqlite ? "SQLITE  " : "POSTGRES", 8);
  session_ = std::move(session);
  engine_ = parsed.engine;
  // If the database switch fails, the new session is dropped so connected() reports false, and the
  // SQLCA keeps the error from use_database.
  if (!database.empty()) {
    int rc = use_database(database);
    if (rc != SQLLINK_RC_OK) {
      session_.reset();
      return rc;
    }
  }
  succeed(0);
  note_transaction();
  return SQLLINK_RC_OK;
}

// session_ must be set: the callers are connect after opening a session and send after its
// not-connected check.
int Connection::use_database(std::string_view name) {
  LinkError err;
  if (!is_plain_identifier(name)) {
    err.native = kErrLink;
    err.text = "database name is not a plain identifier (letters, digits, _; at most 32)";
    return fail(err);
  }
  int rc = session_->use(name, err);
  return rc == SQLLINK_RC_OK ? rc : fail(err);
}

int Connection::send(std::string_view statement, int cursor_number, SQLDA** sqlda, const SQLLINK_VALUES* values) {
  LinkError err;
  if (!session_) {
    err.rc = SQLLINK_RC_BADREQ;
    err.native = kErrLink;
    err.text = "not connected";
    return fail(err);
  }
  // A new statement on a cursor number replaces what that cursor held.
  cursors_.erase(cursor_number);
  // The SQLDA is cleared first so the caller never sees an earlier statement's SQLDA when this one
  // fails or yields no cursor.
  if (sqlda) *sqlda = nullptr;
  // The engines read statements as C texts: a NUL would end one early.
  if (statement.find('\0') != std::string_view::npos) {
    err.native = kErrLink;
    err.text = "statement text holds a NUL character";
    return fail(err);
  }
  // When execute_values returns false, the session did not take the values, and the statement runs
  // below as plain text.
  if (values) {
    int64_t rows = 0;
    int rc = SQLLINK_RC_OK;
    if (session_->execute_values(statement, *values, rows, err, rc)) {
      if (rc != SQLLINK_RC_OK) return fail(err);
      succeed(rows);
      return rc;
    }
  }
  bool is_use = false;
  // USE never reaches the engine: its name must pass is_plain_identifier and then goes to
  // session_->use.
  std::string_view target = use_target(statement, is_use);
  if (is_use) {
    int rc = use_database(target);
    if (rc == SQLLINK_RC_OK) succeed(0);
    note_transaction();
    return rc;
  }
  std::string sql = translate_statement(statement, engine_);
  std::unique_ptr<Cursor> cursor;
  int64_t rows = 0;
  int rc = session_->execute(sql, cursor_number, cursor, rows, err);
  if (rc != SQLLINK_RC_OK) return fail(err);
  // Only statements that produced a cursor are kept, under the cursor number the caller gave.
  if (cursor) {
    if (sqlda) *sqlda = cursor->sqlda();
    cursors_[cursor_number] = std::move(cursor);
  }
  succeed(rows);
  note_transaction();  // a fetch leaves it as the statement did
  return SQLLINK_RC_OK;
}

int Connection::fetch(int cursor_number, SQLDA** sqlda) {
  auto it = cursors_.find(cursor_number);
  if (it == cursors_.end()) return SQLLINK_RC_NOCURSOR;
  LinkError err;
  int rc = it->second->fetch(err);
  if (sqlda) *sqlda = it->second->sqlda();
  // At the end of rows, the cursor's row count is still reported before sqlcode becomes the
  // no-data code. The cursor stays in cursors_ until it is freed or replaced.
  if (rc == SQLLINK_RC_NODATA) {
    succeed(it->second->rows());
    sqlca_.sqlcode = SQLLINK_RC_NODATA;
    return rc;
  }
  if (rc != SQLLINK_RC_OK) return fail(err);
  succeed(it->second->rows());
  return rc;
}

int Connection::free_cursor(int cursor_number) {
  return cursors_.erase(cursor_number) ? SQLLINK_RC_OK : SQLLINK_RC_NOCURSOR;
}

void Connection::disconnect() {
  // release() gives up the pointers without running destructors, so no session or cursor teardown
  // runs in the child.
  if (getpid() != pid_) {
    // A forked child's copy of its parent's connection: nothing of it may
    // reach the server or the database files. The child leaves it be.
    for (auto& [number, cursor] : cursors_) (void)cursor.release();
    cursors_.clear();
    (void)session_.release();
    note_transaction();
    return;
  }
  cursors_.clear();
  if (session_) session_->abort();
  session_.reset();
  note_transaction();
}

}  // namespace qxvsqi
