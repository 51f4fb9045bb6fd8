#include "connect_text.h"

#include "common/ascii.h"

namespace qxvsqi {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

// Position of the first comma at or after `from` outside single quotes; a
// backslash inside quotes escapes the next character, as in libpq's values.
size_t next_comma(std::string_view text, size_t from, bool quotes_count) {
  bool quoted = false;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    // This branch is reached only inside quotes, so when quotes_count is false a backslash is an
    // ordinary character. Skipping i steps over the escaped byte: in host='a\'b,c',u the comma
    // after b stays quoted.
    if (quoted && c == '\\') {
      ++i;
    } else if (quotes_count && c == '\'') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool parse_connect_text(std::string_view text, ConnectText& out, std::string& error) {
  out = ConnectText{};
  size_t end_server = next_comma(text, 0, true);
  std::string_view server = text.substr(0, end_server);
  if (end_server != std::string_view::npos) {
    std::string_view rest = text.substr(end_server + 1);
    // The user part ignores quotes: "db,o'k,pw" gives user o'k and password pw.
    size_t end_user = next_comma(rest, 0, false);
    out.user = std::string(rest.substr(0, end_user));
    if (end_user != std::string_view::npos) out.password = std::string(rest.substr(end_user + 1));
  }
  if (starts_with(server, kSqlitePrefix)) {
    out.engine = Engine::kSqlite;
    out.server = std::string(server.substr(kSqlitePrefix.size()));
  } else if (starts_with(server, "/") || starts_with(server, ".")) {
    out.engine = Engine::kSqlite;
    out.server = std::string(server);
  } else if (starts_with(server, "postgresql://") || starts_with(server, "postgres://") ||
             server.find('=') != std::string_view::npos) {
    out.engine = Engine::kPostgres;
    out.server = std::string(server);
  } else {
    error = "server text names no engine: use sqlite:DIR, a directory, postgresql://... or key=value";
    return false;
  }
  // Only the "sqlite:" case can get here empty, because the other cases each matched a non-empty
  // server; "sqlite:" or "sqlite:,u" is refused.
  if (out.server.empty()) {
    error = "server text names no SQLite directory";
    return false;
  }
  if (out.server.find('\0') != std::string::npos || out.user.find('\0') != std::string::npos) {
    error = "server text holds a NUL character";
    return false;
  }
  return true;
}

bool is_plain_identifier(std::string_view name) {
  // For example, "_db1" passes, while "1db" fails at its first character and "" fails at once.
  if (name.empty() || name.size() > 32) return false;
  if (!qx::ascii::is_alpha(name[0]) && name[0] != '_') return false;
  for (char c : name) {
    if (!qx::ascii::is_alnum(c) && c != '_') return false;
  }
  return true;
}

}  // namespace qxvsqi
