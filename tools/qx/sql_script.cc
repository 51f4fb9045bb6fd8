/*
 * Splits an SQL script into statements at semicolons that lie outside comments, quoted runs and
 * dollar-quoted strings, and finds a statement's first keyword. skip_quoted is the one lexer step
 * that split_statements, only_blanks_and_comments and first_word share. Given a position, it
 * returns where a comment or quoted run starting there ends, or that same position.
 * split_statements walks the script with it, cutting at each bare ';'. It counts the newlines
 * inside every step so that each statement's starting line stays right.
 */
#include "qx/sql_script.h"

namespace qxtool {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_word_start(char c) { return is_word(c) && !(c >= '0' && c <= '9'); }

// End of a run quoted by `close` opened before `from`: a doubled closing
// character stands for itself; with `backslash`, a backslash escapes.
size_t quoted_end(std::string_view s, size_t from, char close, bool backslash) {
  for (size_t i = from; i < s.size(); ++i) {
    // The backslash skips the character after it, so in E'a\'b' the escaped quote does not close
    // the run.
    if (backslash && s[i] == '\\') {
      ++i;
    } else if (s[i] == close) {
      // For ']' the first one always closes. For the other closers a doubled one is taken as text:
      // in 'it''s', the first of the two quotes moves i past the second and scanning goes on.
      if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
        ++i;
        continue;
      }
      return i + 1;
    }
  }
  // An unclosed run takes the rest of the input.
  return s.size();
}

// The end of a dollar-quoted string $tag$...$tag$ opening at `at`, or `at`
// itself when the '$' there opens none (a parameter $1, a name's '$').
size_t dollar_end(std::string_view s, size_t at) {
  // A '$' right after a word character belongs to a name such as a$b, so it opens nothing.
  if (at > 0 && is_word(s[at - 1])) return at;
  size_t i = at + 1;
  if (i < s.size() && is_word_start(s[i])) {
    while (i < s.size() && is_word(s[i])) ++i;
  }
  // "$1" stops at '1', which starts no tag and is not '$', so nothing opens. "$$" gives the empty
  // tag "$$", and "$fn$" gives the tag "$fn$". The closing tag must match exactly.
  if (i >= s.size() || s[i] != '$') return at;
  std::string_view tag = s.substr(at, i + 1 - at);
  size_t close = s.find(tag, i + 1);
  return close == std::string_view::npos ? s.size() : close + tag.size();
}

// Where the comment or quoted run at `i` ends, or `i` when none starts there.
size_t skip_quoted(std::string_view s, size_t i) {
  char c = s[i];
  char next = i + 1 < s.size() ? s[i + 1] : '\0';
  if (c == '-' && next == '-') {
    size_t nl = s.find('\n', i);
    return nl == std::string_view::npos ? s.size() : nl + 1;
  }
  if (c == '/' && next == '*') {
    size_t close = s.find("*/", i + 2);
    return close == std::string_view::npos ? s.size() : close + 2;
  }
  if (c == '\'') {
    // E'..' (PostgreSQL) reads backslash escapes.
    bool escapes = i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !is_word(s[i - 2]));
    return quoted_end(s, i + 1, '\'', escapes);
  }
  if (c == '"' || c == '`') return quoted_end(s, i + 1, c, false);
  if (c == '[') return quoted_end(s, i + 1, ']', false);
  if (c == '$') return dollar_end(s, i);
  return i;
}

bool only_blanks_and_comments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (is_space(s[i])) {
      ++i;
      continue;
    }
    // Only comments may follow blanks here; any other non-blank character makes the piece a real
    // statement.
    bool comment = s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0;
    if (!comment) return false;
    i = skip_quoted(s, i);
  }
  return true;
}

}  // namespace

std::vector<ScriptStatement> split_statements(std::string_view script) {
  std::vector<ScriptStatement> out;
  size_t start = 0, line = 1, start_line = 1;
  auto finish = [&](size_t end) {
    std::string_view piece = script.substr(start, end - start);
    size_t lead = 0;
    while (lead < piece.size() && is_space(piece[lead])) {
      // Leading newlines move start_line forward, so the statement is reported on the line where
      // its first non-blank character stands.
      if (piece[lead] == '\n') ++start_line;
      ++lead;
    }
    piece.remove_prefix(lead);
    while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
    if (!only_blanks_and_comments(piece)) out.push_back({std::string(piece), start_line});
  };
  size_t i = 0;
  while (i < script.size()) {
    size_t end = skip_quoted(script, i);
    // An ordinary character, a lone ';' included, advances by one.
    if (end == i) end = i + 1;
    for (size_t k = i; k < end; ++k) line += script[k] == '\n';
    // A ';' inside a quote or comment was consumed by a longer step, so only a one-character step
    // at ';' ends a statement.
    if (end == i + 1 && script[i] == ';') {
      finish(i);
      start = end;
      // By now line has counted every newline up to the ';', so the next piece starts on the line
      // of the ';'.
      start_line = line;
    }
    i = end;
  }
  // Text after the last ';' forms the final statement; finish drops it when it is blank or only
  // comments.
  finish(script.size());
  return out;
}

std::string first_word(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size()) {
    if (is_space(statement[i])) {
      ++i;
    } else if (statement.compare(i, 2, "--") == 0 || statement.compare(i, 2, "/*") == 0) {
      i = skip_quoted(statement, i);
    } else {
      break;
    }
  }
  std::string word;
  while (i < statement.size() && is_word(statement[i])) {
    char c = statement[i++];
    // Only ASCII letters are upper-cased, so "  -- note\n select 1" gives "SELECT".
    word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return word;
}

}  // namespace qxtool
