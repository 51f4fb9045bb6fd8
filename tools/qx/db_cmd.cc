// qx sql: runs SQL statements through the database request interface, as a
// component would.
//   qx sql [--server S] [--db NAME] [--csv|--json] [--trace FILE] [STATEMENT...]
// Without statements, one statement per line of standard input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "qx/cli.h"
#include "qx/command.h"
#include "qx/db.h"

namespace {

constexpr const char* kName = "sql";
constexpr const char* kDefaultServer = "sqlite:.";
constexpr const char* kDefaultDb = "qx";
// The cursor's first column is the tool's own: FETCH needs a host variable
// of a known size, and the caller's columns are read from the row itself.
constexpr const char* kRowColumn = "0 AS qx_row_, ";

enum class Format { kTable, kCsv, kJson };

struct Options {
  std::string db = kDefaultDb;
  Format format = Format::kTable;
  std::vector<std::string> statements;
};

std::string upper_word(std::string_view s, size_t& at) {
  while (at < s.size() && qx::ascii::is_space(s[at])) ++at;
  std::string w;
  while (at < s.size() && !qx::ascii::is_space(s[at]) && s[at] != '(') w += qx::ascii::to_upper(s[at++]);
  while (at < s.size() && qx::ascii::is_space(s[at])) ++at;
  return w;
}

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && qx::ascii::is_space(s[b])) ++b;
  while (e > b && (qx::ascii::is_space(s[e - 1]) || s[e - 1] == ';')) --e;
  return std::string(s.substr(b, e - b));
}

// Position of a keyword (upper case, blank or "(" around it) outside quotes.
size_t find_keyword(std::string_view s, std::string_view word) {
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (i > 0 && !qx::ascii::is_space(s[i - 1]) && s[i - 1] != ')') continue;
    if (s.size() - i < word.size()) break;
    bool same = true;
    for (size_t j = 0; j < word.size() && same; ++j) same = qx::ascii::to_upper(s[i + j]) == word[j];
    size_t end = i + word.size();
    if (same && (end == s.size() || qx::ascii::is_space(s[end]) || s[end] == '(')) return i;
  }
  return std::string_view::npos;
}

class Session {
 public:
  explicit Session(const Options& o) : opt_(o) {}
  ~Session() {
    if (h_) rvsdb(&h_, &fb_, _RVMDB_CLOSE, opt_.db.c_str());
  }
  bool open() { return rvsdb(&h_, &fb_, _RVMDB_OPEN, opt_.db.c_str(), "QXSQL") == RVMDB_RC_SUCCESS; }
  bool close() {
    bool ok = rvsdb(&h_, &fb_, _RVMDB_CLOSE, opt_.db.c_str()) == RVMDB_RC_SUCCESS;
    if (ok) h_ = nullptr;
    return ok;
  }
  bool run(const std::string& statement);
  std::string feedback() const {
    char codes[48];
    std::snprintf(codes, sizeof codes, "rc 0x%08X fdbk 0x%08X: ", fb_.rc, fb_.fdbk);
    std::string text(fb_.msg, strnlen(fb_.msg, sizeof fb_.msg));
    size_t end = text.find_last_not_of(' ');
    return codes + qxtool::escape_text(text.substr(0, end == std::string::npos ? 0 : end + 1));
  }

 private:
  bool select(const std::string& rest);
  // The count is read after the request has stored it.
  bool rows(uint32_t rc, const int32_t& count_after, const char* verb) {
    int32_t count = count_after;
    if (rc == RVMDB_RC_NOTFOUND) count = 0;
    else if (rc != RVMDB_RC_SUCCESS) return false;
    std::printf("%d row%s %s\n", count, count == 1 ? "" : "s", verb);
    return true;
  }
  bool as_is(const std::string& text) {
    // A statement without a request of its own (CREATE, DROP, ...) goes to
    // the link on the connection's request, as a component sends it.
    auto* buffer = static_cast<char*>(std::malloc(text.size() + 3));
    if (!buffer) return false;
    uint16_t len = text.size() >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(text.size());
    std::memcpy(buffer, &len, 2);
    std::memcpy(buffer + 2, text.c_str(), text.size() + 1);
    fb_.rc = RVMDB_RC_SUCCESS;
    h_->feedback_p = &fb_;
    h_->cur_tsqlreq_p = h_->first_tsqlreq_p;
    return rvsdb_call_sendsql(h_, &api_statics_p->sqlca_p, buffer) == RVMDB_RC_SUCCESS;
  }

  const Options& opt_;
  RVMDB_HANDLE* h_ = nullptr;
  RVMDB_FEEDBACK fb_{};
};

bool Session::run(const std::string& statement) {
  std::string s = trimmed(statement);
  if (s.empty()) return true;
  size_t at = 0;
  std::string word = upper_word(s, at);
  std::string rest = s.substr(at);
  int32_t count = 0;
  if (word == "SELECT") return select(rest);
  if (word == "BEGIN") return rvsdb(&h_, &fb_, _RVMDB_BEGIN, 2) == RVMDB_RC_SUCCESS;
  if (word == "COMMIT") return rvsdb(&h_, &fb_, _RVMDB_COMMIT) == RVMDB_RC_SUCCESS;
  if (word == "ROLLBACK") return rvsdb(&h_, &fb_, _RVMDB_ROLLBACK) == RVMDB_RC_SUCCESS;
  if (word == "INSERT" && upper_word(s, at) == "INTO") {
    std::string tail = s.substr(at);
    size_t values = find_keyword(tail, "VALUES");
    size_t open = values == std::string::npos ? values : tail.find('(', values);
    if (open != std::string::npos && tail.back() == ')') {
      std::string table = trimmed(tail.substr(0, values));
      std::string list = tail.substr(open + 1, tail.size() - open - 2);
      return rows(rvsdb(&h_, &fb_, _RVMDB_INSERT_INTO, table.c_str(), _RVMDB_ROWCOUNT, &count, _RVMDB_RAW,
                        static_cast<int>(list.size()), list.c_str(), _RVMDB_END),
                  count, "inserted");
    }
  } else if (word == "UPDATE") {
    size_t set = find_keyword(rest, "SET");
    if (set != std::string::npos) {
      std::string table = trimmed(rest.substr(0, set));
      std::string assignments = rest.substr(set + 3);
      return rows(rvsdb(&h_, &fb_, _RVMDB_UPDATE, table.c_str(), _RVMDB_ROWCOUNT, &count, _RVMDB_SET,
                        trimmed(assignments).c_str(), _RVMDB_END),
                  count, "updated");
    }
  } else if (word == "DELETE" && upper_word(s, at) == "FROM") {
    std::string tail = s.substr(at);
    size_t where = find_keyword(tail, "WHERE");
    std::string table = trimmed(tail.substr(0, where));
    std::string cond = where == std::string::npos ? "" : trimmed(tail.substr(where + 5));
    return rows(rvsdb(&h_, &fb_, _RVMDB_DELETE_FROM, table.c_str(), _RVMDB_ROWCOUNT, &count, _RVMDB_WHERE,
                      cond.c_str()),
                count, "deleted");
  }
  return as_is(s);
}

// One value of the current row as text; nothing for SQL NULL.
std::optional<std::string> value_text(const SQLVAR& v) {
  if (v.sqlind && *v.sqlind < 0) return std::nullopt;
  const auto* p = static_cast<const unsigned char*>(v.sqldata);
  switch (v.sqltype) {
    case SQLTYPE_VARCHAR: return std::string(reinterpret_cast<const char*>(p) + 2, static_cast<size_t>(v.sqldatalen));
    case SQLTYPE_CHAR: return std::string(reinterpret_cast<const char*>(p), v.sqllen);
    case SQLTYPE_FLOAT: {
      double d;
      std::memcpy(&d, p, sizeof d);
      char b[32];
      std::snprintf(b, sizeof b, "%.17g", d);
      return std::string(b);
    }
    case SQLTYPE_DECIMAL: {
      RVMDB_DECDESC desc{static_cast<uint8_t>(v.sqllen & 0xFF), static_cast<uint8_t>(v.sqllen >> 8), {},
                         const_cast<unsigned char*>(p)};
      char b[260];
      if (rvsdb_ptoa(nullptr, &desc, b) != RVMDB_RC_SUCCESS) return std::string("?");
      // People read 1.50, not the column's full width 00001.50.
      std::string t = b;
      size_t digits = t[0] == '-' ? 1 : 0;
      size_t end = digits;
      while (end + 1 < t.size() && t[end] == '0' && qx::ascii::is_digit(t[end + 1])) ++end;
      t.erase(digits, end - digits);
      return t == "-0" ? std::string("0") : t;
    }
    case SQLTYPE_INT: {
      int32_t n;
      std::memcpy(&n, p, sizeof n);
      return std::to_string(n);
    }
    case SQLTYPE_SMALLINT: {
      int16_t n;
      std::memcpy(&n, p, sizeof n);
      return std::to_string(n);
    }
    case SQLTYPE_BINARY: {
      std::string out = "0x";
      char b[3];
      for (int32_t i = 0; i < v.sqldatalen; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        out += b;
      }
      return out;
    }
    default: return std::string("?");
  }
}

std::string csv_field(const std::optional<std::string>& v) {
  if (!v) return "";
  if (v->find_first_of(",\"\r\n") == std::string::npos) return *v;
  std::string out = "\"";
  for (char c : *v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool Session::select(const std::string& rest) {
  size_t at = 0;
  std::string first = upper_word(rest, at);
  std::string list = first == "DISTINCT" || first == "ALL" ? rest.substr(0, at) + kRowColumn + rest.substr(at)
                                                           : kRowColumn + rest;
  RVMDB_SQLREQ* cursor = nullptr;
  if (rvsdb(&h_, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, list.c_str(), _RVMDB_END) != RVMDB_RC_SUCCESS) {
    if (cursor) rvsdb(&h_, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::vector<std::optional<std::string>>> table;
  int32_t row_column = 0;
  uint32_t rc;
  while ((rc = rvsdb(&h_, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &row_column, _RVMDB_END)) ==
         RVMDB_RC_SUCCESS) {
    const SQLDA* da = cursor->sqlda;
    if (names.empty()) {
      for (int i = 1; i < da->sqld; ++i) {
        const SQLVAR& v = da->sqlvar[i];
        std::string n(v.sqlnamec, v.sqlnamel < 0 ? 0 : v.sqlnamel > 30 ? 30 : v.sqlnamel);
        names.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
      }
    }
    std::vector<std::optional<std::string>> row;
    for (int i = 1; i < da->sqld; ++i) row.push_back(value_text(da->sqlvar[i]));
    table.push_back(std::move(row));
  }
  if (names.empty() && cursor->sqlda) {
    for (int i = 1; i < cursor->sqlda->sqld; ++i) {
      const SQLVAR& v = cursor->sqlda->sqlvar[i];
      std::string n(v.sqlnamec, v.sqlnamel < 0 ? 0 : v.sqlnamel > 30 ? 30 : v.sqlnamel);
      names.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    }
  }
  bool ended = rc == RVMDB_RC_RECOVER && fb_.fdbk == RVMDB_FDBK_ENDOFDATA;
  RVMDB_FEEDBACK fetch_fb = fb_;
  rvsdb(&h_, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  if (!ended) {
    fb_ = fetch_fb;
    return false;
  }
  if (opt_.format == Format::kCsv) {
    for (size_t i = 0; i < names.size(); ++i) std::printf("%s%s", i ? "," : "", csv_field(names[i]).c_str());
    std::printf("\n");
    for (const auto& row : table) {
      for (size_t i = 0; i < row.size(); ++i) std::printf("%s%s", i ? "," : "", csv_field(row[i]).c_str());
      std::printf("\n");
    }
  } else if (opt_.format == Format::kJson) {
    std::printf("[");
    for (size_t r = 0; r < table.size(); ++r) {
      std::printf("%s\n  {", r ? "," : "");
      for (size_t i = 0; i < names.size(); ++i) {
        const auto& v = table[r][i];
        std::printf("%s%s: %s", i ? ", " : "", json_string(names[i]).c_str(), v ? json_string(*v).c_str() : "null");
      }
      std::printf("}");
    }
    std::printf("%s]\n", table.empty() ? "" : "\n");
  } else {
    std::vector<std::vector<std::string>> shown;
    std::vector<size_t> width;
    for (const auto& n : names) width.push_back(qxtool::escape_text(n).size());
    for (const auto& row : table) {
      std::vector<std::string> cells;
      for (size_t i = 0; i < row.size(); ++i) {
        cells.push_back(row[i] ? qxtool::escape_text(*row[i]) : "NULL");
        if (cells.back().size() > width[i]) width[i] = cells.back().size();
      }
      shown.push_back(std::move(cells));
    }
    auto line = [&](const std::vector<std::string>& cells) {
      std::string out;
      for (size_t i = 0; i < cells.size(); ++i) {
        out += cells[i];
        if (i + 1 < cells.size()) out += std::string(width[i] - cells[i].size() + 2, ' ');
      }
      std::printf("%s\n", out.c_str());
    };
    std::vector<std::string> header;
    for (const auto& n : names) header.push_back(qxtool::escape_text(n));
    line(header);
    std::vector<std::string> rule;
    for (size_t w : width) rule.push_back(std::string(w, '-'));
    line(rule);
    for (const auto& cells : shown) line(cells);
    std::printf("(%zu row%s)\n", table.size(), table.size() == 1 ? "" : "s");
  }
  return true;
}

int run_sql(int argc, char** argv) {
  Options opt;
  std::optional<std::string> server, trace;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && (a == "--server" || a == "--db" || a == "--trace")) {
      if (i + 1 >= argc) return qxtool::usage_error(kName, std::string(a) + " needs a value");
      std::string v = argv[++i];
      if (a == "--server") server = v;
      else if (a == "--db") opt.db = v;
      else trace = v;
    } else if (!options_done && a == "--csv") {
      opt.format = Format::kCsv;
    } else if (!options_done && a == "--json") {
      opt.format = Format::kJson;
    } else if (!options_done && a.size() > 1 && a[0] == '-' && a.find(' ') == std::string_view::npos) {
      return qxtool::usage_error(kName, "unknown option " + qxtool::escape_text(a));
    } else {
      opt.statements.emplace_back(a);
    }
  }
  // The logicals the library reads come from the environment here.
  if (server) setenv("QXI_DBSERVER", server->c_str(), 1);
  else if (!std::getenv("QXI_DBSERVER")) setenv("QXI_DBSERVER", kDefaultServer, 1);
  if (trace) setenv("QX_RVSDBDSQL", trace->c_str(), 1);
  if (opt.statements.empty()) {
    for (std::string line; std::getline(std::cin, line);) opt.statements.push_back(line);
  }
  Session session(opt);
  if (!session.open()) {
    return qxtool::failure(kName, "cannot open database " + qxtool::escape_text(opt.db) + ": " + session.feedback());
  }
  for (const std::string& statement : opt.statements) {
    if (!session.run(statement)) {
      std::fflush(stdout);
      return qxtool::failure(kName, qxtool::escape_text(trimmed(statement)) + ": " + session.feedback());
    }
  }
  std::fflush(stdout);
  if (!session.close()) {
    return qxtool::failure(kName, "closing " + qxtool::escape_text(opt.db) + ": " + session.feedback());
  }
  return qxtool::kExitOk;
}

QX_COMMAND(kName, "[--server S] [--db NAME] [--csv|--json] [--trace FILE] [STATEMENT...]", run_sql,
           "Runs SQL statements through the database request interface, one argument\n"
           "each, or one per line of standard input when none are given. SELECT prints\n"
           "a table (or CSV, JSON); INSERT, UPDATE and DELETE print the rows affected;\n"
           "BEGIN, COMMIT and ROLLBACK control a transaction; other statements (CREATE,\n"
           "DROP) are sent as they stand. A failure prints the feedback area (rc, fdbk,\n"
           "message) and exits 2.\n"
           "  --server S   the server part of the connect text (QXI_DBSERVER); without it\n"
           "               and without QXI_DBSERVER, SQLite files in the current directory\n"
           "  --db NAME    the database (default qx); QXI_DBCREATE=Y creates it\n"
           "  --trace FILE write the call and SQL trace to FILE (QX_RVSDBDSQL)\n");

}  // namespace
