// A script of SQL statements as people write them for qx sql: statements
// end at ';' outside quotes, comments and dollar quotes, so a statement may
// span lines and a ';' inside a literal ends nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxtool {

struct ScriptStatement {
  std::string text;  // as written, without its ';' and the blanks around it
  size_t line = 1;   // the line it starts on
};

// Splits `script`; pieces holding only blanks and comments are left out.
// Text after the last ';' is a statement too. An unclosed quote or comment
// runs to the end of the script (the engine then reports it).
std::vector<ScriptStatement> split_statements(std::string_view script);

// The statement's first word in upper case, after blanks and comments.
std::string first_word(std::string_view statement);

}  // namespace qxtool
