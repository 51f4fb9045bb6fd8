// A forgiving SQL tokenizer: it never fails, an unterminated string or
// comment simply runs to the end. It knows what each engine quotes, so that
// rewrites never reach inside strings, quoted identifiers or comments.
#pragma once

#include <string_view>

#include "common/ascii.h"
#include "connect_text.h"

namespace qxvsqi {

enum class Token { kSpace, kComment, kWord, kNumber, kHex, kString, kBlob, kQuoted, kPunct, kEnd };

class SqlLexer {
 public:
  SqlLexer(std::string_view text, Engine engine) : text_(text), engine_(engine) {}

  // The next token; `text()` is its characters. kEnd at the end.
  Token next();
  std::string_view text() const { return token_; }
  size_t offset() const { return start_; }

 private:
  static bool word_char(unsigned char c) { return qx::ascii::is_alnum(c) || c == '_' || c == '$' || c >= 0x80; }
  static bool word_start(unsigned char c) { return qx::ascii::is_alpha(c) || c == '_' || c >= 0x80; }
  size_t quoted_end(size_t from, char close, bool backslash) const;
  size_t block_comment_end(size_t from) const;
  size_t dollar_end(size_t from) const;
  size_t number_end(size_t from, Token& kind) const;

  std::string_view text_;
  Engine engine_;
  size_t pos_ = 0;
  size_t start_ = 0;
  std::string_view token_;
};

// Whether a word token equals `upper` without regard to ASCII case.
bool word_is(std::string_view word, std::string_view upper);

}  // namespace qxvsqi
