#include "insert_shape.h"

#include <cerrno>
#include <cstdlib>

#include "sql_lexer.h"

namespace qxvsqi {
namespace {

std::string unquote(std::string_view quoted) {
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    out += quoted[i];
    if (quoted[i] == '\'') ++i;  // the second quote of a doubled pair
  }
  return out;
}

bool complete_quote(std::string_view t, size_t open) {
  return t.size() >= open + 2 && t.back() == '\'';
}

bool decode_hex(std::string_view digits, std::string& out) {
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = qx::ascii::digit_value(digits[i]);
    int lo = qx::ascii::digit_value(digits[i + 1]);
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

bool take_number(std::string_view t, ShapeValue& v) {
  std::string s(t);
  if (s.find_first_of("eE") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  if (s.find('.') == std::string::npos) {
    long long n = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    v.kind = ShapeValue::kInteger;
    v.integer = n;
    return true;
  }
  double d = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE) return false;
  v.kind = ShapeValue::kReal;
  v.real = d;
  return true;
}

}  // namespace

bool split_insert(std::string_view text, InsertShape& out) {
  out.shape.clear();
  out.values.clear();
  SqlLexer lexer(text, Engine::kSqlite);
  bool first_word = true;
  bool after_values = false;
  for (Token t = lexer.next(); t != Token::kEnd; t = lexer.next()) {
    std::string_view tok = lexer.text();
    if (t == Token::kWord && first_word) {
      if (!word_is(tok, "INSERT")) return false;
      first_word = false;
    } else if (t != Token::kSpace && t != Token::kComment && first_word) {
      return false;
    }
    if (t == Token::kWord && word_is(tok, "VALUES")) after_values = true;
    if (t == Token::kWord && word_is(tok, "RETURNING")) return false;  // a result to read
    ShapeValue v;
    bool taken = false;
    if (after_values) {
      if (t == Token::kString && complete_quote(tok, 0)) {
        v.kind = ShapeValue::kText;
        v.bytes = unquote(tok);
        taken = true;
      } else if (t == Token::kBlob && complete_quote(tok, 1)) {
        v.kind = ShapeValue::kBlob;
        taken = decode_hex(tok.substr(2, tok.size() - 3), v.bytes);
      } else if (t == Token::kNumber) {
        taken = take_number(tok, v);
      }
    }
    if (t == Token::kPunct && (tok == "?" || tok == ":" || tok == "@" || tok == "$")) {
      return false;  // a parameter of the text's own would shift the numbering
    }
    if (taken) {
      out.shape += '?';
      out.values.push_back(std::move(v));
    } else {
      out.shape += tok;
    }
  }
  return after_values && !out.values.empty();
}

}  // namespace qxvsqi
