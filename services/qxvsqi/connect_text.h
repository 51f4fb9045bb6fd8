// The link's connect text "server,user,password" and what its server part
// names: an SQLite directory or a PostgreSQL connection text.
#pragma once

#include <string>
#include <string_view>

namespace qxvsqi {

enum class Engine { kSqlite, kPostgres };

struct ConnectText {
  Engine engine = Engine::kSqlite;
  std::string server;    // SQLite: the directory; PostgreSQL: the connection text
  std::string user;
  std::string password;  // may be empty: the engine's own means apply
};

// Splits and classifies a connect text. The server ends at the first comma
// outside single quotes (a PostgreSQL value holding a comma is written
// quoted: host='a,b'), the user at the next comma, and the password is the
// rest, commas and all. Returns false with `error` set (never holding the
// password) when the text does not name an engine.
bool parse_connect_text(std::string_view text, ConnectText& out, std::string& error);

// A database name that may be used as a file name and a schema: an ASCII
// letter or '_' first, then letters, digits and '_', at most 32 characters.
bool is_plain_identifier(std::string_view name);

}  // namespace qxvsqi
