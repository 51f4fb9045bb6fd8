#include "insert_shape.h"

#include <charconv>

#include "common/hex.h"
#include "sql_lexer.h"

namespace qxvsqi {
namespace {

void unquote(std::string_view quoted, std::string& out) {
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    out += quoted[i];
    if (quoted[i] == '\'') ++i;  // the second quote of a doubled pair
  }
}

bool complete_quote(std::string_view t, size_t open) {
  return t.size() >= open + 2 && t.back() == '\'';
}

bool take_number(std::string_view t, ShapeValue& v) {
  if (t.find_first_of("eE") != std::string_view::npos) return false;
  const char* end = t.data() + t.size();
  if (t.find('.') == std::string_view::npos) {
    int64_t n = 0;
    auto [at, ec] = std::from_chars(t.data(), end, n);
    if (ec != std::errc() || at != end) return false;  // too large: SQLite reads it as a real
    v.kind = ShapeValue::kInteger;
    v.integer = n;
    return true;
  }
  // SQLite's own reading of the digits (CAST in the shape) gives the very
  // double the literal would: its conversion is not always the correctly
  // rounded one that from_chars or strtod would bind.
  v.kind = ShapeValue::kReal;
  v.bytes.assign(t);
  return true;
}

}  // namespace

bool split_insert(std::string_view text, InsertShape& out) {
  out.shape.clear();
  size_t used = 0;  // values are reused from text to text, keeping their buffers
  SqlLexer lexer(text, Engine::kSqlite);
  bool first_word = true;
  bool after_values = false;
  bool ended = false;  // after a ';' only blanks and comments may follow
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    std::string_view tok = lexer.text();
    if (ended && t != Token::kSpace && t != Token::kComment) return false;  // a second statement
    if (t == Token::kPunct && tok == ";") ended = true;
    if (t == Token::kWord && first_word) {
      if (!word_is(tok, "INSERT")) return false;
      first_word = false;
    } else if (t != Token::kSpace && t != Token::kComment && first_word) {
      return false;
    }
    if (t == Token::kWord && word_is(tok, "VALUES")) after_values = true;
    if (t == Token::kWord && word_is(tok, "RETURNING")) return false;  // a result to read
    if (used == out.values.size()) out.values.emplace_back();
    ShapeValue& v = out.values[used];
    v.bytes.clear();
    bool taken = false;
    if (after_values) {
      if (t == Token::kString && complete_quote(tok, 0)) {
        v.kind = ShapeValue::kText;
        unquote(tok, v.bytes);
        taken = true;
      } else if (t == Token::kBlob && complete_quote(tok, 1)) {
        v.kind = ShapeValue::kBlob;
        taken = qx::hex::decode(tok.substr(2, tok.size() - 3), v.bytes);
      } else if (t == Token::kNumber) {
        taken = take_number(tok, v);
      }
    }
    if (t == Token::kPunct && (tok == "?" || tok == ":" || tok == "@" || tok == "$")) {
      return false;  // a parameter of the text's own would shift the numbering
    }
    if (taken) {
      out.shape += v.kind == ShapeValue::kReal ? "CAST(? AS REAL)" : "?";
      ++used;
    } else {
      out.shape += tok;
    }
  }
  out.values.resize(used);
  return after_values && used > 0;
}

}  // namespace qxvsqi
