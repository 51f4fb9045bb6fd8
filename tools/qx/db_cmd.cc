// qx sql: runs SQL statements through the database request interface, as a
// component would, each sent exactly as the person wrote it.
//   qx sql [options] [STATEMENT...]
// Without statements, a script from --file FILE or standard input, split at
// ';' outside quotes, comments and dollar quotes.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "qx/cli.h"
#include "qx/command.h"
#include "qx/csv_writer.h"
#include "qx/db.h"
#include "qx/json_writer.h"
#include "qx/sql_script.h"
#include "qx/utf8_text.h"
#include "qx/whole_file.h"

namespace {

constexpr const char* kName = "sql";
// Used only when neither --server nor QXI_DBSERVER gives a server; it means SQLite files in the
// current directory.
constexpr const char* kDefaultServer = "sqlite:.";
constexpr const char* kDefaultDb = "qx";
constexpr const char* kServerHint =
    "set QXI_DBSERVER (or --server) to sqlite:DIR for SQLite files in DIR, or to a PostgreSQL connection "
    "(postgresql://HOST/DB or \"host=HOST dbname=DB\") with QXI_DBUID and QXI_DBPWD for its user; "
    "QXI_DBCREATE=Y creates a database that does not exist";

enum class Format { kTable, kCsv, kJson };

// Filled by parse_options. Each statement carries a number: its position among the command-line
// statements, or its line in a script. origin reports one or the other.
struct Options {
  std::string db = kDefaultDb;
  Format format = Format::kTable;
  bool single_transaction = false;
  bool create = true;
  // Unset means the option was not given.
  std::optional<std::string> server, trace, file;
  std::vector<qxtool::ScriptStatement> statements;
};

// Where a statement came from, for messages.
std::string origin(const qxtool::ScriptStatement& s, bool from_script) {
  // A script statement is named by its line, a command-line one by its position, such as
  // "statement 2".
  return from_script ? "line " + std::to_string(s.line) : "statement " + std::to_string(s.line);
}

// ---- values of a row ----

std::string shortest_double(double d) {
  // The shortest of 15, 16 or 17 significant digits that reads back to the same double: 0.1 stops
  // at 15 as "0.1", and 17 digits always read back for an IEEE double. NaN and the infinities are
  // written as words.
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
  char b[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(b, sizeof b, "%.*g", precision, d);
    if (std::strtod(b, nullptr) == d) break;
  }
  return b;
}

// People read 1.50, not the column's full width 00001.50.
std::string decimal_text(const SQLVAR& v, const unsigned char* p) {
  RVMDB_DECDESC desc{static_cast<uint8_t>(v.sqllen & 0xFF), static_cast<uint8_t>(v.sqllen >> 8), {},
                     const_cast<unsigned char*>(p)};
  char b[260];
  // When the conversion fails, the cell shows "?".
  if (rvsdb_ptoa(nullptr, &desc, b) != RVMDB_RC_SUCCESS) return "?";
  std::string t = b;
  // Leading zeros go, but one digit always stays before the point: "00001.50" becomes "1.50",
  // "000.75" becomes "0.75", "0000" becomes "0", and "-0000" becomes "-0" and then "0". A text
  // starting at the point gets a "0" in front.
  size_t sign = t[0] == '-' ? 1 : 0;
  size_t end = sign;
  while (end + 1 < t.size() && t[end] == '0' && t[end + 1] >= '0' && t[end + 1] <= '9') ++end;
  t.erase(sign, end - sign);
  if (t.size() > sign && t[sign] == '.') t.insert(sign, "0");
  return t == "-0" ? "0" : t;
}

qxtool::Cell cell_of(const SQLVAR& v) {
  using qxtool::Cell;
  // A negative indicator means NULL; a column with no indicator pointer is never NULL.
  if (v.sqlind && *v.sqlind < 0) return Cell::null();
  const auto* p = static_cast<const unsigned char*>(v.sqldata);
  switch (v.sqltype) {
    case SQLTYPE_VARCHAR:
      // The first two bytes of VARCHAR data are skipped and sqldatalen bytes of text follow.
      return Cell::of_text(std::string(reinterpret_cast<const char*>(p) + 2, static_cast<size_t>(v.sqldatalen)));
    // CHAR is taken at the column's full width sqllen, padding included.
    case SQLTYPE_CHAR: return Cell::of_text(std::string(reinterpret_cast<const char*>(p), v.sqllen));
    case SQLTYPE_FLOAT: {
      double d;
      // Read with memcpy, which needs no particular alignment of sqldata; the same goes for the
      // integer types below.
      std::memcpy(&d, p, sizeof d);
      return Cell::of_number(shortest_double(d));
    }
    case SQLTYPE_DECIMAL: return Cell::of_number(decimal_text(v, p));
    case SQLTYPE_INT: {
      int32_t n;
      std::memcpy(&n, p, sizeof n);
      return Cell::of_number(std::to_string(n));
    }
    case SQLTYPE_SMALLINT: {
      int16_t n;
      std::memcpy(&n, p, sizeof n);
      return Cell::of_number(std::to_string(n));
    }
    case SQLTYPE_BINARY: {
      std::string out = "0x";
      for (int32_t i = 0; i < v.sqldatalen; ++i) qx::hex::append_byte(out, p[i]);
      return Cell::of_text(out);
    }
    // A type not handled above shows as "?".
    default: return Cell::of_text("?");
  }
}

// The column names of a result. The link cuts a name to 30 characters in
// its SQLVAR and keeps the whole name after the SQLVARs (see qx/sqllink.h).
std::vector<std::string> column_names(const SQLDA* da) {
  std::vector<std::string> names;
  // The full names start right after the SQLVARs of all sqld columns and end at sqldabc, the
  // area's total size; they are NUL-terminated texts in column order.
  const char* full = reinterpret_cast<const char*>(da) + SQLDA_SIZE(da->sqld);
  const char* end = reinterpret_cast<const char*>(da) + da->sqldabc;
  for (int i = 0; i < da->sqld; ++i) {
    const SQLVAR& v = da->sqlvar[i];
    // The short name's length is held to 0..30.
    size_t n = v.sqlnamel < 0 ? 0 : v.sqlnamel > 30 ? 30 : static_cast<size_t>(v.sqlnamel);
    std::string name(v.sqlnamec, n);
    if (full < end) {
      size_t len = strnlen(full, static_cast<size_t>(end - full));
      // The long name is used only if it ends within the area and begins with the short name;
      // otherwise the cut name stays. Either way the walk moves past this text's NUL.
      if (len < static_cast<size_t>(end - full) && std::string_view(full, len).substr(0, n) == name) name.assign(full, len);
      full += len + 1;
    }
    names.push_back(std::move(name));
  }
  return names;
}

// ---- output ----

// Columns padded to their widest cell, a rule under the names, NULL shown
// as such, and the row count.
void print_table(const std::vector<std::string>& names, const std::vector<std::vector<qxtool::Cell>>& rows) {
  std::vector<std::vector<std::string>> shown;
  std::vector<size_t> width;
  std::vector<std::string> header;
  for (const auto& n : names) {
    header.push_back(qxtool::printable(n));
    width.push_back(qxtool::display_columns(header.back()));
  }
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size(); ++i) {
      cells.push_back(row[i].kind == qxtool::Cell::kNull ? "NULL" : qxtool::printable(row[i].text));
      // Widths are indexed by column, so each row must have no more cells than there are names.
      width[i] = std::max(width[i], qxtool::display_columns(cells.back()));
    }
    shown.push_back(std::move(cells));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
      out += cells[i];
      // Two blanks separate columns and the last column is not padded, so no line ends in blanks.
      if (i + 1 < cells.size()) out.append(width[i] - qxtool::display_columns(cells[i]) + 2, ' ');
    }
    std::printf("%s\n", out.c_str());
  };
  line(header);
  std::vector<std::string> rule;
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const auto& cells : shown) line(cells);
  std::printf("(%zu row%s)\n", rows.size(), rows.size() == 1 ? "" : "s");
}

void print_rows(Format format, const std::vector<std::string>& names,
                const std::vector<std::vector<qxtool::Cell>>& rows) {
  if (format == Format::kCsv) {
    // The header record is the column names written as text fields.
    std::fputs(qxtool::csv_record(names).c_str(), stdout);
    for (const auto& row : rows) std::fputs(qxtool::csv_record(row).c_str(), stdout);
  } else if (format == Format::kJson) {
    qxtool::JsonRowsWriter json(names);
    for (const auto& row : rows) std::fputs(json.row(row).c_str(), stdout);
    std::fputs(json.end().c_str(), stdout);
  } else {
    print_table(names, rows);
  }
}

// ---- the session ----

// A whole statement that only controls the transaction, as the request it
// maps to; 0 for any other statement.
int transaction_request(std::string_view statement) {
  // words starts with one empty word, and a separator opens a new word only after a non-empty one,
  // so runs of blanks count once. Any other character, such as a digit, ';' or a quote, makes it
  // an ordinary statement.
  std::vector<std::string> words(1);
  for (char c : statement) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      words.back() += c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      return 0;
    }
  }
  if (words.back().empty()) words.pop_back();
  if (words.empty() || words.size() > 2) return 0;
  if (words.size() == 2 && words[1] != "WORK" && words[1] != "TRANSACTION" && words[1] != "TRAN") return 0;
  // Examples: "begin" and "Start Transaction" give BEGIN, "commit work" and "END TRAN" give
  // COMMIT. "START", "START WORK", "BEGIN DEFERRED" and "COMMIT;" give 0 and are sent as SQL.
  if (words[0] == "BEGIN" || (words[0] == "START" && words.size() == 2 && words[1] == "TRANSACTION")) {
    return _RVMDB_BEGIN;
  }
  if (words[0] == "COMMIT" || words[0] == "END") return _RVMDB_COMMIT;
  if (words[0] == "ROLLBACK" || words[0] == "ABORT") return _RVMDB_ROLLBACK;
  return 0;
}

class Session {
 public:
  explicit Session(const Options& o) : opt_(o) {}
  // Closes only a handle that is still open. close() clears h_ on success, so a handle closed
  // there is not closed a second time here.
  ~Session() {
    if (h_) rvsdb(&h_, &fb_, _RVMDB_CLOSE, opt_.db.c_str());
  }
  bool open() { return rvsdb(&h_, &fb_, _RVMDB_OPEN, opt_.db.c_str(), "QXSQL") == RVMDB_RC_SUCCESS; }
  bool close() {
    bool ok = rvsdb(&h_, &fb_, _RVMDB_CLOSE, opt_.db.c_str()) == RVMDB_RC_SUCCESS;
    if (ok) h_ = nullptr;
    return ok;
  }
  bool transaction(int request) {
    // BEGIN is sent with one extra argument, 2; COMMIT and ROLLBACK with none.
    return (request == _RVMDB_BEGIN ? rvsdb(&h_, &fb_, request, 2) : rvsdb(&h_, &fb_, request)) == RVMDB_RC_SUCCESS;
  }
  // Runs one statement; false with `error` set when it failed.
  bool run(const std::string& statement, std::string& error);
  std::string feedback() const {
    char codes[48];
    // The codes come first as eight hex digits each, then the message, bounded by its field, cut
    // at its last non-blank and escaped.
    std::snprintf(codes, sizeof codes, "rc 0x%08X fdbk 0x%08X: ", fb_.rc, fb_.fdbk);
    std::string text(fb_.msg, strnlen(fb_.msg, sizeof fb_.msg));
    size_t end = text.find_last_not_of(' ');
    return codes + qxtool::escape_text(text.substr(0, end == std::string::npos ? 0 : end + 1));
  }

 private:
  bool read_rows(RVMDB_SQLREQ*& cursor);

  const Options& opt_;
  RVMDB_HANDLE* h_ = nullptr;
  RVMDB_FEEDBACK fb_{};
};

bool Session::read_rows(RVMDB_SQLREQ*& cursor) {
  std::vector<std::string> names = column_names(cursor->sqlda);
  std::vector<std::vector<qxtool::Cell>> rows;
  uint32_t rc;
  // Fetching repeats while each fetch succeeds; only RECOVER with ENDOFDATA counts as a clean end.
  while ((rc = rvsdb(&h_, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_END)) == RVMDB_RC_SUCCESS) {
    const SQLDA* da = cursor->sqlda;
    std::vector<qxtool::Cell> row;
    for (int i = 0; i < da->sqld; ++i) row.push_back(cell_of(da->sqlvar[i]));
    rows.push_back(std::move(row));
  }
  bool ended = rc == RVMDB_RC_RECOVER && fb_.fdbk == RVMDB_FDBK_ENDOFDATA;
  // Closing the cursor overwrites fb_, so the fetch's feedback is kept and, after a failed fetch,
  // put back: the reported message is the fetch's, not the close's.
  RVMDB_FEEDBACK fetch_fb = fb_;
  rvsdb(&h_, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  if (!ended) {
    fb_ = fetch_fb;
    return false;
  }
  // Rows are printed only after all are fetched, so a fetch that fails prints nothing of this
  // result, and the table knows every width before its first line.
  print_rows(opt_.format, names, rows);
  return true;
}

bool Session::run(const std::string& statement, std::string& error) {
  // A statement that only controls the transaction is never sent as SQL; it becomes a request on
  // the handle.
  if (int request = transaction_request(statement)) {
    if (opt_.single_transaction) {
      error = "--single-transaction runs the whole script as one transaction: no BEGIN, COMMIT or ROLLBACK in it";
      return false;
    }
    if (transaction(request)) return true;
    error = feedback();
    return false;
  }
  RVMDB_SQLREQ* cursor = nullptr;
  int32_t count = 0;
  // EXECUTE sets `cursor` only when the statement returns rows; `count` receives the number of
  // rows affected.
  if (rvsdb(&h_, &fb_, _RVMDB_EXECUTE, &cursor, statement.c_str(), &count) != RVMDB_RC_SUCCESS) {
    error = feedback();
    std::string word = qxtool::first_word(statement);
    // For BADREQUEST the feedback is replaced by a hint naming the statement's first word.
    if (fb_.fdbk == RVMDB_FDBK_BADREQUEST) {
      error = word + " is not run here: transactions are BEGIN, COMMIT and ROLLBACK, and the database is --db";
    }
    return false;
  }
  if (cursor) {
    if (read_rows(cursor)) return true;
    error = feedback();
    return false;
  }
  std::string word = qxtool::first_word(statement);
  // Other statements succeed silently. For example, "UPDATE t SET a = 1" touching 3 rows prints "3
  // rows updated".
  const char* verb = word == "INSERT" ? "inserted" : word == "UPDATE" ? "updated" : word == "DELETE" ? "deleted" : nullptr;
  if (verb) std::printf("%d row%s %s\n", count, count == 1 ? "" : "s", verb);
  return true;
}

// ---- arguments ----

std::optional<std::string> parse_options(int argc, char** argv, Options& opt) {
  bool options_done = false;
  size_t n = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // After the first "--", every argument is a statement, even one that starts with '-' or names
    // an option.
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && (a == "--server" || a == "--db" || a == "--trace" || a == "--file")) {
      if (i + 1 >= argc) return std::string(a) + " needs a value";
      std::string v = argv[++i];
      if (a == "--server") opt.server = v;
      else if (a == "--db") opt.db = v;
      else if (a == "--trace") opt.trace = v;
      else opt.file = v;
    } else if (!options_done && a == "--csv") {
      opt.format = Format::kCsv;
    } else if (!options_done && a == "--json") {
      opt.format = Format::kJson;
    } else if (!options_done && (a == "--single-transaction" || a == "-1")) {
      opt.single_transaction = true;
    } else if (!options_done && a == "--no-create") {
      opt.create = false;
    } else if (!options_done && a.size() > 1 && a[0] == '-' && a.find(' ') == std::string_view::npos) {
      return "unknown option " + qxtool::escape_text(a);
    } else {
      // n counts statements only, so the second statement is "statement 2" wherever the options
      // stand among them.
      opt.statements.push_back({std::string(a), ++n});
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_script(const Options& opt, std::string& script) {
  // With no --file, or with "-", the script comes from standard input.
  if (opt.file && *opt.file != "-") {
    if (auto error = qxtool::read_whole_file(*opt.file, script)) {
      return qxtool::escape_text(*opt.file) + ": cannot read: " + *error;
    }
    return std::nullopt;
  }
  script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // Only bad() counts as a failure; reaching the end of input is the normal way this read stops.
  if (std::cin.bad()) return "cannot read standard input";
  return std::nullopt;
}

bool is_sqlite_server(std::string_view server) {
  // rfind with position 0 tests for the "sqlite:" prefix; a text starting with '/' or '.' also
  // counts as SQLite.
  return server.rfind("sqlite:", 0) == 0 || (!server.empty() && (server[0] == '/' || server[0] == '.'));
}

// The logicals the library reads come from the environment here.
void set_logicals(const Options& opt) {
  // --server overrides the environment and the default applies only when neither names a server,
  // so QXI_DBSERVER is always set by the time the create check reads it.
  if (opt.server) setenv("QXI_DBSERVER", opt.server->c_str(), 1);
  else if (!std::getenv("QXI_DBSERVER")) setenv("QXI_DBSERVER", kDefaultServer, 1);
  // SQLite files are made on first use, as sqlite3 makes them, unless told
  // otherwise (--no-create, or QXI_DBCREATE set to anything but Y).
  if (!opt.create) setenv("QXI_DBCREATE", "N", 1);
  else if (!std::getenv("QXI_DBCREATE") && is_sqlite_server(std::getenv("QXI_DBSERVER"))) setenv("QXI_DBCREATE", "Y", 1);
  if (opt.trace) setenv("QX_RVSDBDSQL", opt.trace->c_str(), 1);
}

int run_sql(int argc, char** argv) {
  Options opt;
  if (auto error = parse_options(argc, argv, opt)) return qxtool::usage_error(kName, *error);
  // Statements on the command line and --file together are refused, even with "--file -".
  if (opt.file && !opt.statements.empty()) {
    return qxtool::failure(kName, "unexpected argument '" + qxtool::escape_text(opt.statements.front().text) +
                                      "': give statements or --file, not both");
  }
  // from_script decides whether messages name a script line or a statement's position.
  bool from_script = opt.statements.empty();
  if (from_script) {
    std::string script;
    if (auto error = read_script(opt, script)) return qxtool::failure(kName, *error);
    // The script is read and split before any logical is set or the database opened, so a read
    // failure never opens it.
    opt.statements = qxtool::split_statements(script);
  }
  // The logicals go into the environment before the open, the point where the library reads them.
  set_logicals(opt);
  Session session(opt);
  if (!session.open()) {
    return qxtool::failure(kName, "cannot open database " + qxtool::escape_text(opt.db) + ": " + session.feedback() +
                                      "\n  " + kServerHint);
  }
  // With --single-transaction one BEGIN covers the whole run, and Session::run refuses transaction
  // statements inside it.
  if (opt.single_transaction && !session.transaction(_RVMDB_BEGIN)) {
    return qxtool::failure(kName, "BEGIN: " + session.feedback());
  }
  for (const qxtool::ScriptStatement& statement : opt.statements) {
    std::string error;
    if (!session.run(statement.text, error)) {
      // Standard output is flushed before the message goes to standard error, so rows already
      // printed appear before it when both share a terminal.
      std::fflush(stdout);
      if (opt.single_transaction) session.transaction(_RVMDB_ROLLBACK);
      std::string shown = qxtool::escape_text(statement.text);
      // A long statement is shown as its first 200 escaped characters followed by "...".
      if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
      return qxtool::failure(kName, origin(statement, from_script) + ": " + shown + ": " + error +
                                        (opt.single_transaction ? " (everything rolled back)" : ""));
    }
  }
  if (opt.single_transaction && !session.transaction(_RVMDB_COMMIT)) {
    return qxtool::failure(kName, "COMMIT: " + session.feedback());
  }
  // Output is checked before the database is closed, so a full disk or a closed pipe ends the run
  // with status 2.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return qxtool::failure(kName, std::string("cannot write standard output: ") + std::strerror(errno));
  }
  // The close is explicit so a failing close is reported; once it succeeds, h_ is null and the
  // destructor does nothing.
  if (!session.close()) {
    return qxtool::failure(kName, "closing " + qxtool::escape_text(opt.db) + ": " + session.feedback());
  }
  return qxtool::kExitOk;
}

// kName is "sql", so this registers `qx sql`, and the last text here is what --help prints.
QX_COMMAND(kName,
           "[--server S] [--db NAME] [--csv|--json] [--single-transaction] [--no-create] [--trace FILE] "
           "[--file FILE | STATEMENT...]",
           run_sql,
           "Runs SQL statements through the database request interface, each sent as written:\n"
           "one per argument, or else a script from --file FILE or standard input, whose\n"
           "statements end at ';' outside quotes, comments and dollar quotes. A query (SELECT,\n"
           "WITH, VALUES, PRAGMA, ...) prints a table (or CSV, JSON); INSERT, UPDATE and DELETE\n"
           "print the rows affected; BEGIN, COMMIT and ROLLBACK control a transaction. The first\n"
           "failure stops the run: it prints the statement and the feedback area (rc, fdbk,\n"
           "message) and exits 2.\n"
           "  --server S            the server part of the connect text (QXI_DBSERVER); without\n"
           "                        it and without QXI_DBSERVER, SQLite files in the current\n"
           "                        directory\n"
           "  --db NAME             the database (default qx)\n"
           "  --csv, --json         CSV (RFC 4180 quoting; NULL an empty field, empty text \"\")\n"
           "                        or JSON (numbers as numbers, NULL as null)\n"
           "  --single-transaction  run everything in one transaction; a failure rolls it all\n"
           "                        back (-1 for short)\n"
           "  --no-create           on SQLite, do not create a database file that is not there\n"
           "                        (created by default unless QXI_DBCREATE says otherwise)\n"
           "  --file FILE           read the statements from FILE (- for standard input)\n"
           "  --trace FILE          write the call and SQL trace to FILE (QX_RVSDBDSQL)\n");

}  // namespace
