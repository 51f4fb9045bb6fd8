// What the link needs of an engine: select a database, run one statement,
// and read a result a row at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connect_text.h"
#include "qx/sqllink.h"
#include "result_columns.h"

namespace qxvsqi {

// A failure as the SQLCA reports it: link result, kind-8 error number, the
// engine's text and SQLSTATE.
struct LinkError {
  int rc = SQLLINK_RC_SQLERR;
  int native = 0;
  std::string text;
  std::string sqlstate;
};

// Kind-8 error numbers the link reports for the engines' errors.
constexpr int kErrUniqueIndex = 2601;
constexpr int kErrPrimaryKey = 2627;
constexpr int kErrNoTable = 208;
constexpr int kErrNoSpace = 1105;
constexpr int kErrLockTimeout = 1222;
constexpr int kErrDeadlock = 1205;
constexpr int kErrNoDatabase = 911;
constexpr int kErrSerialization = 3960;
constexpr int kErrTxnAborted = 3998;   // the transaction failed earlier: COMMIT rolled back
constexpr int kErrConnectionLost = 10054;
constexpr int kErrLink = 50000;  // the link's own refusals (bad name, no database, several statements)

// Settings read from logicals at connect.
struct LinkSettings {
  int lock_wait_ms = 10000;
  bool full_sync = false;
  bool create_databases = false;
  std::string pq_library = "libpq.so.5";
};

class Cursor {
 public:
  virtual ~Cursor() = default;
  // SQLLINK_RC_OK with the next row in the SQLDA, SQLLINK_RC_NODATA, or an error.
  virtual int fetch(LinkError& err) = 0;
  SQLDA* sqlda() { return columns_.sqlda(); }
  int64_t rows() const { return rows_; }

 protected:
  ResultColumns columns_;
  int64_t rows_ = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  // Makes `name` (a plain identifier) the current database.
  virtual int use(std::string_view name, LinkError& err) = 0;
  // Runs one statement. A statement with result columns gives a cursor;
  // `rows` receives the rows it changed.
  virtual int execute(std::string_view sql, int cursor_number, std::unique_ptr<Cursor>& cursor,
                      int64_t& rows, LinkError& err) = 0;
  // Runs a statement whose values come typed beside its text (SENDSQL word
  // 1), binding them; false when this engine leaves such a statement to
  // execute(), which reads the text.
  virtual bool execute_values(std::string_view sql, const SQLLINK_VALUES& values, int64_t& rows, LinkError& err,
                              int& rc) {
    (void)sql, (void)values, (void)rows, (void)err, (void)rc;
    return false;
  }
  // Rolls back whatever transaction is open (disconnect "ABRT").
  virtual void abort() = 0;
  // Whether a transaction is open (also one that failed and awaits ROLLBACK).
  virtual bool in_transaction() = 0;
};

std::unique_ptr<Session> open_sqlite_session(const ConnectText& text, const LinkSettings& settings,
                                             LinkError& err);
std::unique_ptr<Session> open_pq_session(const ConnectText& text, const LinkSettings& settings,
                                         LinkError& err);

LinkSettings read_link_settings();

}  // namespace qxvsqi
