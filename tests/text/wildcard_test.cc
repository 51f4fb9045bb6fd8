// QXstrcmp and friends: the single-pass wildcard compare.
#include <gtest/gtest.h>

#include <string>

#include "qx/text.h"

namespace {

struct CompareCase {
  const char* subject;
  const char* pattern;
  int expected;
};

TEST(WildcardCompare, DefaultWildcards) {
  const CompareCase rows[] = {
      {"abc", "a*", 1},         {"abc", "*c", 1},          {"abc", "a?c", 1},        {"abc", "??", 0},
      {"abc", "???", 1},        {"", "*", 0},              {"", "", 1},              {"a", "", 0},
      {"ABC", "abc", 0},        {"a", "a?", 0},            {"a", "a*", 1},           {"a", "a**", 1},
      {"ab", "a*?", 1},         {"abc", "*", 1},           {"abc", "abc", 1},        {"abcd", "abc", 0},
      {"abc", "abcd", 0},       {"abc", "*?*", 1},         {"abc", "a*b*c", 1},      {"abxc", "a*c", 1},
      // No retry of a segment at every position.
      {"aaab", "*aab", 0},      {"mississippi", "*issip*", 0},
      {"abcabd", "*abd", 1},    {"mississippi", "*sip*", 1},
      // A "?" in the segment remembers where to resume.
      {"aaxb", "*a?b", 1},       {"aXbaYbc", "*a?bc", 1},
      // A run wildcard inside a segment is compared literally first.
      {"a*b", "*a*b", 1},       {"ab", "*a*", 1},          {"abcb", "*b*b", 1},
      {"file.c", "*.c", 1},     {"file.cc", "*.c", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.subject) + " ~ " + row.pattern);
    EXPECT_EQ(QXstrcmp(row.subject, row.pattern, 0, 0), row.expected);
  }
}

TEST(WildcardCompare, IgnoringCase) {
  EXPECT_EQ(QXstrcmpi("ABC", "abc", 0, 0), 1);
  EXPECT_EQ(QXstrcmpi("File.C", "*.c", 0, 0), 1);
  EXPECT_EQ(QXstrcmpi("MISSISSIPPI", "*sip*", 0, 0), 1);
  EXPECT_EQ(QXstrcmpi("abd", "*ABC", 0, 0), 0);
}

TEST(WildcardCompare, CallerWildcards) {
  EXPECT_EQ(QXstrcmp("abbc", "a%c", '_', '%'), 1);
  EXPECT_EQ(QXstrcmp("abc", "a_c", '_', '%'), 1);
  // With other wildcards, "*" and "?" are plain characters.
  EXPECT_EQ(QXstrcmp("abc", "a*", '_', '%'), 0);
  EXPECT_EQ(QXstrcmp("a*", "a*", '_', '%'), 1);
}

TEST(WildcardCompare, LengthsBoundTheBytes) {
  // Neither string is terminated within its length.
  const char subject[] = {'a', 'b', 'c', 'X'};
  const char pattern[] = {'a', '*', 'Y'};
  EXPECT_EQ(QXstrncmp(subject, pattern, 3, 2, 0, 0), 1);
  EXPECT_EQ(QXstrncmp(subject, pattern, 4, 3, 0, 0), 0);
  EXPECT_EQ(QXstrncmpi("ABCx", "a?c", 3, 3, 0, 0), 1);
  EXPECT_EQ(QXstrncmp("abc", "abd", 2, 2, 0, 0), 1);
}

TEST(WildcardCompare, NullCountsAsEmpty) {
  EXPECT_EQ(QXstrcmp(nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(QXstrcmp(nullptr, "*", 0, 0), 0);
  EXPECT_EQ(QXstrcmp("a", nullptr, 0, 0), 0);
  EXPECT_EQ(QXstrncmp(nullptr, "a", 5, 1, 0, 0), 0);
}

TEST(WildcardCompare, LongInputsFinish) {
  // Every step moves forward, so even a hostile mask ends quickly.
  std::string subject(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "*a?";
  pattern += "b";
  EXPECT_EQ(QXstrcmp(subject.c_str(), pattern.c_str(), 0, 0), 0);
}

}  // namespace
