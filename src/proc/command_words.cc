/*
 * Splits a command line into words for launches that bypass the shell. Blanks separate words, and
 * quotes group text and are dropped. A line with no words, or with a quote left open, gives
 * nothing.
 */
#include "proc/command_words.h"

namespace qx::proc {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }
}  // namespace

std::optional<std::vector<std::string>> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    char open_quote = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // This is checked before the quote state, so an escaped quote never opens or closes a group:
      // "x\"y" gives the single word x"y.
      if (c == '\\' && i + 1 < line.size() && is_quote(line[i + 1])) {
        word += line[++i];
      } else if (open_quote) {
        if (c == open_quote) {
          open_quote = 0;
        } else {
          word += c;
        }
      } else if (is_quote(c)) {
        open_quote = c;
      } else if (is_blank(c)) {
        break;
      } else {
        word += c;
      }
    }
    if (open_quote) return std::nullopt;
    words.push_back(std::move(word));
  }
  if (words.empty()) return std::nullopt;
  return words;
}

}  // namespace qx::proc
