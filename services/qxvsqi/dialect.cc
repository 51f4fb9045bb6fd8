#include "dialect.h"

#include <array>

#include "sql_lexer.h"

namespace qxvsqi {
namespace {

struct TransactionWord {
  std::array<std::string_view, 4> words;  // upper case; empty words end the form
  std::string_view engine_text;
  // SQLite takes the write lock at BEGIN IMMEDIATE, so that a transaction
  // that reads and then writes waits for another writer instead of failing
  // midway. A TRANSIENT one (kind 0 opens every database with one and may
  // keep it long) starts deferred, so it does not hold off other writers.
  std::string_view sqlite_text;
};

constexpr TransactionWord kTransactionWords[] = {
    {{"BEGIN", "TRAN"}, "BEGIN", "BEGIN IMMEDIATE"},
    {{"COMMIT", "TRAN"}, "COMMIT", "COMMIT"},
    {{"ROLLBACK", "TRAN"}, "ROLLBACK", "ROLLBACK"},
    {{"BEGIN", "WORK"}, "BEGIN", "BEGIN IMMEDIATE"},
    {{"BEGIN", "WORK", "TRANSIENT"}, "BEGIN", "BEGIN"},
    {{"BEGIN", "WORK", "MULTI"}, "BEGIN", "BEGIN IMMEDIATE"},
    {{"BEGIN", "WORK", "MULTI", "TRANSIENT"}, "BEGIN", "BEGIN"},
    {{"COMMIT", "WORK"}, "COMMIT", "COMMIT"},
    {{"ROLLBACK", "WORK"}, "ROLLBACK", "ROLLBACK"},
};

// The engine's statement when the whole text is one transaction word.
std::string_view transaction_word(std::string_view text, Engine engine) {
  // Only a text that starts with one of the words can be one: most
  // statements are known at their first letter, without the lexer.
  size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  char c = qx::ascii::to_upper(text[first]);
  if (c != 'B' && c != 'C' && c != 'R') return {};
  std::array<std::string_view, 4> words;
  size_t count = 0;
  SqlLexer lexer(text, engine);
  bool ended = false;  // a ';' was seen: only blanks may follow
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    if (t == Token::kSpace) continue;
    if (t == Token::kPunct && lexer.text() == ";" && !ended) {
      ended = true;
      continue;
    }
    if (t != Token::kWord || ended || count == words.size()) return {};
    words[count++] = lexer.text();
  }
  for (const auto& form : kTransactionWords) {
    size_t n = 0;
    while (n < form.words.size() && !form.words[n].empty()) ++n;
    if (n != count) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = word_is(words[i], form.words[i]);
    if (same) return engine == Engine::kSqlite ? form.sqlite_text : form.engine_text;
  }
  return {};
}

void append_binary_literal(std::string& out, std::string_view hex_digits, Engine engine) {
  out += engine == Engine::kPostgres ? "'\\x" : "X'";
  if (hex_digits.size() % 2) out += '0';
  out += hex_digits;
  out += engine == Engine::kPostgres ? "'::bytea" : "'";
}

}  // namespace

std::string translate_statement(std::string_view text, Engine engine) {
  std::string_view word = transaction_word(text, engine);
  if (!word.empty()) return std::string(word);
  if (text.find("0x") == std::string_view::npos && text.find("0X") == std::string_view::npos) {
    return std::string(text);  // no literal to rewrite
  }
  std::string out;
  out.reserve(text.size() + 16);
  SqlLexer lexer(text, engine);
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    if (t == Token::kHex) {
      append_binary_literal(out, lexer.text().substr(2), engine);
    } else {
      out += lexer.text();
    }
  }
  return out;
}

StatementKind statement_kind(std::string_view text, Engine engine) {
  SqlLexer lexer(text, engine);
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    if (t == Token::kSpace || t == Token::kComment) continue;
    if (t == Token::kPunct && lexer.text() == "(") return StatementKind::kQuery;
    if (t == Token::kPunct && lexer.text() == ";") continue;
    if (t != Token::kWord) return StatementKind::kOther;
    std::string_view w = lexer.text();
    if (word_is(w, "SELECT") || word_is(w, "WITH") || word_is(w, "VALUES") || word_is(w, "TABLE")) {
      return StatementKind::kQuery;
    }
    return StatementKind::kOther;
  }
  return StatementKind::kEmpty;
}

bool has_more_than_blanks(std::string_view text, Engine engine) {
  SqlLexer lexer(text, engine);
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    if (t == Token::kSpace || t == Token::kComment) continue;
    if (t == Token::kPunct && lexer.text() == ";") continue;
    return true;
  }
  return false;
}

}  // namespace qxvsqi
