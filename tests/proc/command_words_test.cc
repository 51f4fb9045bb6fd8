// The command-line splitter: quotes group, a backslash before a quote stands
// for the quote, nothing else is special.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "proc/command_words.h"

namespace {

using Words = std::vector<std::string>;

// Each case pairs a line with the exact words expected: a word may be empty or hold a newline, and
// quoted and unquoted parts join, so a"b c"d gives the single word ab cd.
TEST(SplitCommandLine, Words) {
  struct {
    const char* line;
    Words words;
  } cases[] = {
      {"prog", {"prog"}},
      {"  prog \t a   b  ", {"prog", "a", "b"}},
      {"prog \"a b\" 'c d'", {"prog", "a b", "c d"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\" ''", {"prog", "", ""}},
      {"prog \"it's\" 'say \"hi\"'", {"prog", "it's", "say \"hi\""}},
      {"prog \\\"x\\\" 'a\\'b'", {"prog", "\"x\"", "a'b"}},
      {"prog c:\\work a\\b\\", {"prog", "c:\\work", "a\\b\\"}},
      {"prog $HOME *.c ; | &", {"prog", "$HOME", "*.c", ";", "|", "&"}},
      {"prog a\nb", {"prog", "a\nb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto words = qx::proc::split_command_line(c.line);
    // Checked first so that a refused line fails here rather than by reading an empty optional.
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, c.words);
  }
}

TEST(SplitCommandLine, RefusesOpenQuotesAndLinesWithoutWords) {
  // The last line is refused because \" stands for a quote, which leaves the later " unclosed.
  for (const char* line : {"", "   \t ", "prog \"open", "prog 'open", "prog \\\"a \"b"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(qx::proc::split_command_line(line).has_value());
  }
}

}  // namespace
