/*
 * Splits SQL text into tokens one call at a time, choosing by engine which quote forms exist.
 * PostgreSQL adds E'...' escape strings, dollar quoting and nested block comments; SQLite adds
 * backtick and bracket identifiers. next records where a token starts and advances pos_ past it
 * using helpers for quoted runs, comments, dollar strings and numbers. A helper returns
 * text_.size() when the closing mark is missing, so every call makes progress. Tokens are views
 * into the caller's text, which must outlive the lexer and its tokens.
 */
#include "sql_lexer.h"

namespace qxvsqi {

// Only word is upper-cased, so upper must already be in upper case.
bool word_is(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (qx::ascii::to_upper(word[i]) != upper[i]) return false;
  }
  return true;
}

// End (one past the closing character) of a quoted run opened at from - 1.
// A doubled closing character stands for itself.
size_t SqlLexer::quoted_end(size_t from, char close, bool backslash) const {
  size_t i = from;
  while (i < text_.size()) {
    char c = text_[i];
    // In an escape string a backslash skips the next character, so \' does not close the string.
    if (backslash && c == '\\') {
      i += 2;
      continue;
    }
    if (c == close) {
      // '' and "" each stand for one quote character. A bracket identifier ends at its first ], so
      // ]] is not read as a doubled bracket.
      if (i + 1 < text_.size() && text_[i + 1] == close && close != ']') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text_.size();
}

// PostgreSQL nests block comments; SQLite does not.
size_t SqlLexer::block_comment_end(size_t from) const {
  int depth = 1;
  size_t i = from;
  while (i + 1 < text_.size()) {
    if (text_[i] == '*' && text_[i + 1] == '/') {
      if (--depth == 0) return i + 2;
      i += 2;
    } else if (engine_ == Engine::kPostgres && text_[i] == '/' && text_[i + 1] == '*') {
      ++depth;
      i += 2;
    } else {
      ++i;
    }
  }
  return text_.size();
}

// A PostgreSQL dollar-quoted string $tag$...$tag$ starting at from, or from
// itself when the '$' there does not open one.
size_t SqlLexer::dollar_end(size_t from) const {
  size_t i = from + 1;
  // The tag is optional: $$ closes at once, while $abc$ reads a word-like tag up to the next $.
  if (i < text_.size() && word_start(static_cast<unsigned char>(text_[i]))) {
    while (i < text_.size() && word_char(static_cast<unsigned char>(text_[i])) && text_[i] != '$') ++i;
  }
  // $1 has no tag start and no $ after the first one, so it stays a parameter, not a string.
  if (i >= text_.size() || text_[i] != '$') return from;
  std::string_view tag = text_.substr(from, i + 1 - from);
  // The closing delimiter must repeat the same tag, as in $fn$ ... $fn$; an unmatched tag runs to
  // the end of the text.
  size_t close = text_.find(tag, i + 1);
  return close == std::string_view::npos ? text_.size() : close + tag.size();
}

size_t SqlLexer::number_end(size_t from, Token& kind) const {
  size_t i = from;
  kind = Token::kNumber;
  // 0x followed by hex digits becomes kHex only if no word character follows. 0x1F is hex, but
  // 0x1G falls back to the decimal scan, which stops at the x.
  if (text_[i] == '0' && i + 1 < text_.size() && (text_[i + 1] == 'x' || text_[i + 1] == 'X')) {
    size_t j = i + 2;
    while (j < text_.size() && qx::ascii::is_xdigit(text_[j])) ++j;
    if (j >= text_.size() || !word_char(static_cast<unsigned char>(text_[j]))) {
      kind = Token::kHex;
      return j;
    }
  }
  while (i < text_.size() && qx::ascii::is_digit(text_[i])) ++i;
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    while (i < text_.size() && qx::ascii::is_digit(text_[i])) ++i;
  }
  // An exponent is taken only when digits follow it: 1e5 and 2E-3 include it, but in "1e" the e is
  // left for the next token.
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    size_t j = i + 1;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
    if (j < text_.size() && qx::ascii::is_digit(text_[j])) {
      while (j < text_.size() && qx::ascii::is_digit(text_[j])) ++j;
      i = j;
    }
  }
  return i;
}

Token SqlLexer::next() {
  // start_ is set before the end check, so offset() at kEnd equals the text length.
  start_ = pos_;
  if (pos_ >= text_.size()) {
    token_ = {};
    return Token::kEnd;
  }
  const bool pg = engine_ == Engine::kPostgres;
  unsigned char c = static_cast<unsigned char>(text_[pos_]);
  // c1 is 0 past the end, which matches none of the two-character openers.
  unsigned char c1 = pos_ + 1 < text_.size() ? static_cast<unsigned char>(text_[pos_ + 1]) : 0;
  // Anything not matched below is a single punctuation character.
  Token kind = Token::kPunct;
  size_t end = pos_ + 1;
  if (qx::ascii::is_space(c)) {
    kind = Token::kSpace;
    while (end < text_.size() && qx::ascii::is_space(text_[end])) ++end;
  } else if (c == '-' && c1 == '-') {
    kind = Token::kComment;
    end = text_.find('\n', pos_);
    end = end == std::string_view::npos ? text_.size() : end + 1;
  } else if (c == '/' && c1 == '*') {
    kind = Token::kComment;
    end = block_comment_end(pos_ + 2);
  } else if (c == '\'') {
    kind = Token::kString;
    end = quoted_end(pos_ + 1, '\'', false);
  } else if ((c == 'x' || c == 'X') && c1 == '\'') {
    kind = Token::kBlob;
    end = quoted_end(pos_ + 2, '\'', false);
  } else if (pg && (c == 'e' || c == 'E') && c1 == '\'') {
    kind = Token::kString;  // an escape string: backslashes escape
    end = quoted_end(pos_ + 2, '\'', true);
  } else if (c == '"') {
    kind = Token::kQuoted;
    end = quoted_end(pos_ + 1, '"', false);
  } else if (!pg && c == '`') {
    kind = Token::kQuoted;
    end = quoted_end(pos_ + 1, '`', false);
  } else if (!pg && c == '[') {
    kind = Token::kQuoted;
    end = quoted_end(pos_ + 1, ']', false);
  } else if (pg && c == '$' && dollar_end(pos_) != pos_) {
    kind = Token::kString;
    end = dollar_end(pos_);
  } else if (qx::ascii::is_digit(c) || (c == '.' && qx::ascii::is_digit(c1))) {
    end = number_end(pos_, kind);
  } else if (word_start(c)) {
    kind = Token::kWord;
    while (end < text_.size() && word_char(static_cast<unsigned char>(text_[end]))) ++end;
  }
  pos_ = end;
  token_ = text_.substr(start_, end - start_);
  return kind;
}

}  // namespace qxvsqi
