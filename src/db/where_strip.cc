#include "db/where_strip.h"

#include <string_view>
#include <vector>

#include "common/ascii.h"

namespace qx::db {
namespace {

// The pieces of a where text that decide what a predicate is. Blanks are
// not tokens; a text the reader cannot be sure of is reported as such and
// then left exactly as it stands.
enum class Kind { kWord, kString, kQuoted, kOpen, kClose, kDot, kOther };

struct Token {
  Kind kind;
  size_t begin, end;
};

bool same_word(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (qx::ascii::to_upper(word[i]) != upper[i]) return false;
  }
  return true;
}

bool word_char(char c) { return qx::ascii::is_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// End of a run quoted by `q` that opened at `from` - 1, doubled quotes
// inside; npos when it is not closed.
size_t quoted_end(std::string_view s, size_t from, char q) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] != q) continue;
    if (i + 1 < s.size() && s[i + 1] == q) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// False for texts whose reading depends on the engine (backslash escapes,
// dollar quotes, comments) or that do not close their quotes: those are
// never rewritten.
bool tokenize(std::string_view s, std::vector<Token>& out) {
  if (s.find_first_of("\\$") != std::string_view::npos) return false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (qx::ascii::is_space(c)) {
      ++i;
      continue;
    }
    if ((c == '-' && i + 1 < s.size() && s[i + 1] == '-') || (c == '/' && i + 1 < s.size() && s[i + 1] == '*')) {
      return false;
    }
    Token t{Kind::kOther, i, i + 1};
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      size_t end = c == '[' ? s.find(']', i + 1) : quoted_end(s, i + 1, c);
      if (end == std::string_view::npos) return false;
      if (c == '[') ++end;
      t = {c == '\'' ? Kind::kString : Kind::kQuoted, i, end};
    } else if (word_char(c)) {
      size_t end = i + 1;
      while (end < s.size() && word_char(s[end])) ++end;
      // A prefixed literal (E'..', X'..', N'..') is one value, not a word.
      if (end < s.size() && s[end] == '\'') return false;
      t = {Kind::kWord, i, end};
    } else if (c == '(') {
      t.kind = Kind::kOpen;
    } else if (c == ')') {
      t.kind = Kind::kClose;
    } else if (c == '.') {
      t.kind = Kind::kDot;
    }
    out.push_back(t);
    i = t.end;
  }
  return true;
}

// A column as callers write one: name, "name", or a qualified name.
bool is_column(std::string_view s, const std::vector<Token>& t, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t k = from; k < to; ++k) {
    bool name_slot = (k - from) % 2 == 0;
    Kind kind = t[k].kind;
    if (name_slot && kind != Kind::kQuoted && kind != Kind::kWord) return false;
    if (!name_slot && kind != Kind::kDot) return false;
    if (kind == Kind::kWord) {
      std::string_view w = s.substr(t[k].begin, t[k].end - t[k].begin);
      if (same_word(w, "NOT") || same_word(w, "LIKE") || qx::ascii::is_digit(w[0])) return false;
    }
  }
  return (to - from) % 2 == 1;
}

// Whether tokens [from, to) are exactly "column LIKE '%'".
bool matches_everything(std::string_view s, const std::vector<Token>& t, size_t from, size_t to) {
  if (to - from < 3) return false;
  const Token& pattern = t[to - 1];
  const Token& like = t[to - 2];
  return pattern.kind == Kind::kString && s.substr(pattern.begin, pattern.end - pattern.begin) == "'%'" &&
         like.kind == Kind::kWord && same_word(s.substr(like.begin, like.end - like.begin), "LIKE") &&
         is_column(s, t, from, to - 2);
}

struct Conjunct {
  size_t first, last;   // tokens [first, last)
  size_t connector;     // the AND token before it; npos for the first
};

// The text's top-level AND conjuncts; false when the text is not a plain
// conjunction (a top-level OR, an unbalanced parenthesis).
bool split_conjuncts(std::string_view s, const std::vector<Token>& t, std::vector<Conjunct>& out) {
  int depth = 0;
  bool between = false;  // the next top-level AND belongs to BETWEEN
  size_t start = 0, connector = std::string_view::npos;
  for (size_t k = 0; k < t.size(); ++k) {
    const Token& tok = t[k];
    std::string_view w = s.substr(tok.begin, tok.end - tok.begin);
    bool word = tok.kind == Kind::kWord;
    if (tok.kind == Kind::kOpen || (word && same_word(w, "CASE"))) {
      ++depth;
    } else if (tok.kind == Kind::kClose || (word && same_word(w, "END"))) {
      if (--depth < 0) return false;
    } else if (depth == 0 && word && same_word(w, "OR")) {
      return false;
    } else if (depth == 0 && word && same_word(w, "BETWEEN")) {
      between = true;
    } else if (depth == 0 && word && same_word(w, "AND")) {
      if (between) {
        between = false;
        continue;
      }
      out.push_back({start, k, connector});
      start = k + 1;
      connector = k;
    }
  }
  if (depth != 0) return false;
  out.push_back({start, t.size(), connector});
  return true;
}

}  // namespace

bool strip_where(std::string& text) {
  if (text.size() > kStripLimit) return true;
  std::string_view s = text;
  std::vector<Token> tokens;
  std::vector<Conjunct> conjuncts;
  if (!tokenize(s, tokens) || !split_conjuncts(s, tokens, conjuncts)) {
    return text.find_first_not_of(' ') != std::string::npos;
  }
  if (tokens.empty()) {
    text.clear();
    return false;
  }
  std::string out;
  bool changed = false;
  for (const Conjunct& c : conjuncts) {
    if (c.first >= c.last) {
      // "AND AND", a leading or trailing AND: not a conjunction to rewrite.
      return text.find_first_not_of(' ') != std::string::npos;
    }
    if (matches_everything(s, tokens, c.first, c.last)) {
      changed = true;
      continue;
    }
    if (!out.empty()) {
      const Token& and_word = tokens[c.connector];
      out += ' ';
      out += s.substr(and_word.begin, and_word.end - and_word.begin);
      out += ' ';
    }
    out += s.substr(tokens[c.first].begin, tokens[c.last - 1].end - tokens[c.first].begin);
  }
  if (changed) text = out;
  return text.find_first_not_of(' ') != std::string::npos;
}

}  // namespace qx::db
