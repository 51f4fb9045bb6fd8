// Statements arrive in the library's dialect of its server kind: kind 8 ends
// them with a blank and writes "Begin Tran ", "Commit Tran ", "Rollback Tran "
// and 0x hexadecimal literals; kind 0 ends them with ";" and writes the BEGIN
// WORK forms. Exactly these are rewritten for the engine; everything else
// goes through unchanged.
#pragma once

#include <string>
#include <string_view>

#include "connect_text.h"

namespace qxvsqi {

// The statement as the engine should run it. A whole-statement transaction
// word becomes BEGIN, COMMIT or ROLLBACK; each 0x literal outside strings,
// quoted identifiers and comments becomes the engine's binary literal
// (X'0AFF' for SQLite, '\x0AFF'::bytea for PostgreSQL; an odd digit count
// gets a leading 0, as the kind-8 server reads it).
std::string translate_statement(std::string_view text, Engine engine);

// What a statement does, judged by its first word.
enum class StatementKind { kQuery, kOther, kEmpty };
StatementKind statement_kind(std::string_view text, Engine engine);

// Whether the text holds anything but blanks, comments and ";".
bool has_more_than_blanks(std::string_view text, Engine engine);

}  // namespace qxvsqi
