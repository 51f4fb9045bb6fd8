// Wildcard patterns: compile results, matching by table, captures, and the
// bound on the matcher's work.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qx/text.h"
#include "common/alloc_fault.h"
#include "text/pattern.h"

namespace {

// Holds one compiled pattern for a test: the constructor compiles and keeps the status in result,
// and the destructor frees whatever regex holds, including null after a failed compile, which
// NullArgumentsAreRefused also passes to QXRegFree.
struct Compiled {
  Compiled(const char* pattern, int options) { result = QXRegCompile(&regex, pattern, options); }
  ~Compiled() { QXRegFree(regex); }
  QX_REGEX* regex = nullptr;
  // QX_REG_OK or an error code; tests assert it before they use regex.
  int result;
};

// One table row: pattern is compiled with options and matched against subject, and expected is
// QX_REG_MATCH or QX_REG_NOMATCH.
struct MatchCase {
  const char* pattern;
  int options;
  const char* subject;
  int expected;
};

// Lets gtest print a failing parameter as readable text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
  return os << "pattern '" << c.pattern << "' options " << c.options << " subject '" << c.subject << "'";
}

class PatternMatch : public testing::TestWithParam<MatchCase> {};

// Every row must compile; the match runs without a captures array, so only the result is checked.
TEST_P(PatternMatch, GivesExpectedResult) {
  const MatchCase& c = GetParam();
  Compiled compiled(c.pattern, c.options);
  ASSERT_EQ(compiled.result, QX_REG_OK);
  EXPECT_EQ(QXRegExec(compiled.regex, c.subject, nullptr), c.expected);
}

// Short aliases keep each table row on one line.
constexpr int M = QX_REG_MATCH, N = QX_REG_NOMATCH;

// "*.*" matches "readme", which has no dot, and "abc*.*" matches "abcd", so a trailing ".*" here
// adds no dot requirement; "," matches nothing ("a,b" against "ab"), a backtick makes the next
// character literal, and lone braces, "]" and a backslash outside a set are literals.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, PatternMatch,
    testing::Values(MatchCase{"*.*", 0, "readme", M}, MatchCase{"*.*", 0, "a.b", M},
                    MatchCase{"abc*.*", 0, "abcd", M}, MatchCase{"abc*.*", 0, "abd", N},
                    MatchCase{"*.c", 0, "main.c", M}, MatchCase{"*.c", 0, "main.cc", N},
                    MatchCase{"?", 0, "", N}, MatchCase{"??", 0, "ab", M}, MatchCase{"??", 0, "abc", N},
                    MatchCase{"", 0, "", M}, MatchCase{"", 0, "a", N}, MatchCase{"*", 0, "", M},
                    MatchCase{"a,b", 0, "ab", M}, MatchCase{"`*x", 0, "*x", M}, MatchCase{"`*x", 0, "ax", N},
                    MatchCase{"{a", 0, "{a", M}, MatchCase{"a]}\\", 0, "a]}\\", M}));

// Matching ignores case unless QX_REG_CASE is given, so "[~a]" without it also excludes "A"; with
// QX_REG_CASE, "%U" rejects lowercase and "%L" accepts it.
INSTANTIATE_TEST_SUITE_P(
    Case, PatternMatch,
    testing::Values(MatchCase{"a*", 0, "A", M}, MatchCase{"a*", QX_REG_CASE, "A", N},
                    MatchCase{"%U", 0, "abc", M}, MatchCase{"%U", QX_REG_CASE, "abc", N},
                    MatchCase{"%L", QX_REG_CASE, "abc", M}, MatchCase{"[A-C]", 0, "b", M},
                    MatchCase{"[~a]", 0, "A", N}, MatchCase{"[~a]", QX_REG_CASE, "A", M}));

// Both "~" and "^" negate a set, "[]" and the reversed range "[c-a]" match nothing, and a
// backslash or backtick escapes inside a set; a class with no count takes one or more characters
// ("%D" rejects "" and accepts "123"), and "%M" rejects both ":" and a backslash, which "%F"
// accepts.
INSTANTIATE_TEST_SUITE_P(
    SetsAndClasses, PatternMatch,
    testing::Values(MatchCase{"[a-c]x", 0, "bx", M}, MatchCase{"[~a-c]x", 0, "dx", M},
                    MatchCase{"[~a-c]x", 0, "bx", N}, MatchCase{"[^a-c]x", 0, "dx", M},
                    MatchCase{"[abc]", 0, "c", M}, MatchCase{"[]", 0, "a", N},
                    // After "[" the lower bound of a range is "[" itself.
                    MatchCase{"[-a]", 0, "_", M}, MatchCase{"[-a]", 0, "Z", N},
                    // After a range the next one starts above its upper bound.
                    MatchCase{"[a-c-e]", 0, "d", M}, MatchCase{"[a-c-e]", 0, "-", N},
                    MatchCase{"[c-a]", 0, "b", N}, MatchCase{"[\\]]", 0, "]", M},
                    MatchCase{"[`-]", 0, "-", M}, MatchCase{"%D", 0, "123", M}, MatchCase{"%D", 0, "", N},
                    MatchCase{"%D{2-2}", 0, "12", M}, MatchCase{"%D{2-2}", 0, "123", N},
                    MatchCase{"%A%D", 0, "ab12", M}, MatchCase{"%N", 0, "a1", M}, MatchCase{"%P", 0, ".,", M},
                    MatchCase{"%W", 0, " \t", M}, MatchCase{"%X", 0, "0fA", M}, MatchCase{"%X", 0, "g", N},
                    MatchCase{"%G", 0, "a b", N}, MatchCase{"%F", 0, "a:b\\c.$", M},
                    MatchCase{"%M", 0, "a\\b", N}, MatchCase{"%M", 0, "a:b", N}, MatchCase{"%M", 0, "a.b_c", M}));

// Count bounds may carry 0x, 0b, 0o or 0d prefixes ("{0x2-0b11}" is 2 to 3), "{3-}" has no upper
// bound, "{-3}" no lower one, and "{>}" turns off give-back; "a{3}" rejects both "aaa" and "a".
INSTANTIATE_TEST_SUITE_P(
    Counts, PatternMatch,
    testing::Values(MatchCase{"a{2-3}", 0, "aa", M}, MatchCase{"a{2-3}", 0, "aaa", M},
                    MatchCase{"a{2-3}", 0, "a", N}, MatchCase{"a{2-3}", 0, "aaaa", N},
                    MatchCase{"a{3}", 0, "aaa", N}, MatchCase{"a{3}", 0, "a", N}, MatchCase{"a{-3}", 0, "aaa", M},
                    MatchCase{"a{0x2-0b11}", 0, "aaa", M}, MatchCase{"a{0o2-0d3}", 0, "a", N},
                    MatchCase{"a{0-0}b", 0, "b", M}, MatchCase{"*{3-}x", 0, "abx", N},
                    MatchCase{"*{3-}x", 0, "abcx", M}, MatchCase{"a{2}{-4}", 0, "aaaa", M},
                    // No give-back: the star keeps the ".c" and the end atom fails.
                    MatchCase{"*{>}.c", 0, "a.c", N}, MatchCase{"*{0>}", 0, "abc", M}));

// Without QX_REG_ALTERNATIVES only a leading "^" or "~" negates the whole pattern and a later "^"
// is a literal; with it, "^" separates alternatives and "^~" starts a negated one that vetoes
// names the positive ones accept. QX_REG_DEPTH requires the subject's backslash count to equal the
// pattern's, and a pattern with none ("*") is not limited.
INSTANTIATE_TEST_SUITE_P(
    AlternativesAndDepth, PatternMatch,
    testing::Values(MatchCase{"^*.tmp", 0, "x.dat", M}, MatchCase{"^*.tmp", 0, "x.tmp", N},
                    MatchCase{"~*.tmp", 0, "x.dat", M},
                    MatchCase{"*.c^~test.c", QX_REG_ALTERNATIVES, "a.c", M},
                    MatchCase{"*.c^~test.c", QX_REG_ALTERNATIVES, "test.c", N},
                    MatchCase{"*.c^~test.c", QX_REG_ALTERNATIVES, "a.h", N},
                    MatchCase{"*.c^*.h", QX_REG_ALTERNATIVES, "a.h", M},
                    MatchCase{"a^", QX_REG_ALTERNATIVES, "", M}, MatchCase{"a^b", 0, "a^b", M},
                    MatchCase{"*\\*", QX_REG_DEPTH, "dir\\file", M},
                    MatchCase{"*\\*", QX_REG_DEPTH, "dir\\sub\\file", N},
                    MatchCase{"*\\*", QX_REG_DEPTH, "file", N}, MatchCase{"*\\*", 0, "dir\\file", M},
                    MatchCase{"*\\*", 0, "dir\\sub\\file", M},
                    // A backslash in the first position does not count.
                    MatchCase{"\\*", QX_REG_DEPTH, "\\x\\y", M}, MatchCase{"*", QX_REG_DEPTH, "a\\b\\c", M}));

INSTANTIATE_TEST_SUITE_P(
    HighBytes, PatternMatch,
    testing::Values(MatchCase{"*", 0, "caf\xC3\xA9", M}, MatchCase{"caf?", 0, "caf\xC3", M},
                    MatchCase{"[~a]", 0, "\xE9", M}, MatchCase{"%G", 0, "\xE9", N},
                    // Pattern codes are taken modulo 128: 0xE9 reads as "i".
                    MatchCase{"\xE9", 0, "i", M}, MatchCase{"[a-z]", 0, "\xE9", N},
                    // A pattern byte that reads as null ends its alternative.
                    MatchCase{"ab\x80zz", 0, "ab", M}, MatchCase{"ab\x80zz^c", QX_REG_ALTERNATIVES, "c", M},
                    // Alternatives and negation go by the raw bytes: 0xDE and
                    // 0xFE are the literals "^" and "~" in an atom, never a
                    // separator or a negation mark.
                    MatchCase{"\xDE" "a", 0, "b", N}, MatchCase{"\xDE" "a", 0, "^a", M},
                    MatchCase{"\xFEx", 0, "y", N}, MatchCase{"\xFEx", 0, "~x", M},
                    MatchCase{"a\xDE" "b", QX_REG_ALTERNATIVES, "b", N},
                    MatchCase{"a\xDE" "b", QX_REG_ALTERNATIVES, "a^b", M}));

// One star takes at most 32767 characters, so "*", "*a" and "a*" fail on 40000 characters, while
// two stars, or an explicit count up to 65535, cover them; every row is checked with and without
// captures, since these take different paths.
TEST(PatternMatchLong, StarTakesAtMost32767Characters) {
  std::string name(40000, 'a');
  struct {
    const char* pattern;
    int expected;
  } rows[] = {{"*", N}, {"**", M}, {"*a", N}, {"a*", N}, {"%1*%2*", M}, {"*{0-65535}", M}, {"*b", N}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    Compiled compiled(row.pattern, 0);
    EXPECT_EQ(QXRegExec(compiled.regex, name.c_str(), nullptr), row.expected);
    char* captures[10] = {};
    EXPECT_EQ(QXRegExec(compiled.regex, name.c_str(), captures), row.expected);
  }
  // The limit is exact: 32767 characters match and 32768 do not.
  Compiled star("*", 0);
  EXPECT_EQ(QXRegExec(star.regex, name.substr(0, 32767).c_str(), nullptr), M);
  EXPECT_EQ(QXRegExec(star.regex, name.substr(0, 32768).c_str(), nullptr), N);
}

// Each pattern must be refused with QX_REG_MALFORMED and leave regex null; "%0xA" is refused while
// "%0x9" is accepted, so the slot number after "%" takes prefixes and is limited to 9.
TEST(PatternCompile, RefusesMalformedPatterns) {
  const char* malformed[] = {"%Q", "%12", "%a", "%", "[a-c", "[", "[a-", "[a\\", "a{2", "a{2-3x}", "a{>", "`",
                             "ab`", "[a^b]", "%10", "%0xA"};
  for (const char* pattern : malformed) {
    SCOPED_TRACE(pattern);
    // regex starts as a non-null pointer, never dereferenced, so that the null check below shows
    // the failed compile wrote it.
    QX_REGEX* regex = reinterpret_cast<QX_REGEX*>(&malformed);  // must be overwritten
    // "[a^b]" is refused only with alternatives, where the "^" splits the pattern inside the set.
    int options = std::string(pattern) == "[a^b]" ? QX_REG_ALTERNATIVES : 0;
    EXPECT_EQ(QXRegCompile(&regex, pattern, options), QX_REG_MALFORMED);
    EXPECT_EQ(regex, nullptr);
  }
}

// Forms at the edge of the grammar that must still compile: an empty negated set, empty counts,
// lone braces, a count after a marker, and "^" as a literal without alternatives.
TEST(PatternCompile, AcceptsEdgeForms) {
  for (const char* pattern : {"%9", "%0x9", "[^]", "a{}", "a{-}", "*.*", "{", "}", "%1{3}", "a^b"}) {
    SCOPED_TRACE(pattern);
    Compiled compiled(pattern, 0);
    EXPECT_EQ(compiled.result, QX_REG_OK);
    EXPECT_NE(compiled.regex, nullptr);
  }
}

// Null handle or null pattern is refused without touching regex; exec on a null regex reports a
// match, and QXRegFree accepts null.
TEST(PatternCompile, NullArgumentsAreRefused) {
  QX_REGEX* regex = nullptr;
  EXPECT_EQ(QXRegCompile(nullptr, "a", 0), QX_REG_MALFORMED);
  EXPECT_EQ(QXRegCompile(&regex, nullptr, 0), QX_REG_MALFORMED);
  EXPECT_EQ(regex, nullptr);
  EXPECT_EQ(QXRegExec(nullptr, "anything", nullptr), QX_REG_MATCH);
  QXRegFree(nullptr);
}

TEST(PatternCompile, OutOfMemoryAtEachAllocationFailsCleanly) {
  // The working copy is the first allocation (3); every later one is part of
  // the compiled form (2). Under ASan a leak would show here.
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    qx::alloc_fault::fail_after(allowed);
    QX_REGEX* regex = nullptr;
    int result = QXRegCompile(&regex, "a*b^[c-d]{2-2}^%1x", QX_REG_ALTERNATIVES);
    // Disarmed before any assertion so gtest's own allocations are not made to fail.
    qx::alloc_fault::disarm();
    if (result == QX_REG_OK) {
      ASSERT_NE(regex, nullptr);
      // "cd" can only match through the second alternative "[c-d]{2-2}", so all alternatives
      // survived compilation.
      EXPECT_EQ(QXRegExec(regex, "cd", nullptr), QX_REG_MATCH);
      QXRegFree(regex);
      // Success needs more than four allocations, so the loop really failed at several different
      // points.
      EXPECT_GT(allowed, 4);
      break;
    }
    // Only the very first allocation failing reports QX_REG_NOMEM; failures after it come back as
    // QX_REG_MALFORMED.
    EXPECT_EQ(result, allowed == 0 ? QX_REG_NOMEM : QX_REG_MALFORMED);
    EXPECT_EQ(regex, nullptr);
  }
}

// QXRegExplain returns the compile status and writes a message, empty for a good pattern; the
// offset points at the fault, e.g. 1 for the "%" in "x%q", 5 for the end of "ab[cd", and 5 in
// "a^b[c^d]", where the "^" cuts the open set.
TEST(PatternExplain, SaysWhyAndWhere) {
  struct {
    const char* pattern;
    int options;
    int result;
    const char* message;
  } rows[] = {
      {"*.c", 0, QX_REG_OK, ""},
      {"ab[cd", 0, QX_REG_MALFORMED, "set not closed by \"]\" (at offset 5)"},
      {"a^b[c^d]", QX_REG_ALTERNATIVES, QX_REG_MALFORMED, "set not closed by \"]\" (at offset 5)"},
      {"x%q", 0, QX_REG_MALFORMED,
       "\"%\" not followed by a digit or a class letter (A D F G L M N P U W X) (at offset 1)"},
      {"%10", 0, QX_REG_MALFORMED, "position marker slot above 9 (at offset 3)"},
      {"a{1-2", 0, QX_REG_MALFORMED, "count not closed by \"}\" (at offset 5)"},
      {"ab`", 0, QX_REG_MALFORMED, "\"`\" at the end of the pattern (at offset 2)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    // Pre-filled so the test sees that even the OK case overwrites the buffer.
    char message[120] = "untouched";
    EXPECT_EQ(QXRegExplain(row.pattern, row.options, message, sizeof message), row.result);
    EXPECT_STREQ(message, row.message);
  }
  // An 8-byte buffer gets the first seven characters and a terminator, "set not"; a null buffer of
  // size 0 still yields the status.
  char small[8];
  EXPECT_EQ(QXRegExplain("[", 0, small, sizeof small), QX_REG_MALFORMED);
  EXPECT_STREQ(small, "set not");
  EXPECT_EQ(QXRegExplain("[", 0, nullptr, 0), QX_REG_MALFORMED);
  EXPECT_EQ(QXRegExplain(nullptr, 0, small, sizeof small), QX_REG_MALFORMED);
}

// QXIsRegular returns 1 when the text holds any of "," "%" "*" "?" "[" "{" "}" or a backtick; "^",
// "~", "-" and ">" alone do not count, and empty or null text gives 0.
TEST(PatternIsRegular, TellsPatternsFromPlainNames) {
  struct {
    const char* text;
    int expected;
  } rows[] = {{"plain.txt", 0}, {"a,b", 1}, {"x%", 1}, {"a*", 1}, {"a?", 1}, {"[a]", 1}, {"a{", 1},
              {"a}", 1},        {"`a", 1},  {"^a", 0}, {"~a", 0}, {"a-b", 0}, {"a>b", 0}, {"", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(QXIsRegular(row.text), row.expected);
  }
  EXPECT_EQ(QXIsRegular(nullptr), 0);
}

// A marker records where the following atom starts: "%1" at offset 0, "%2" after "name." at offset
// 5; slots no marker names stay null.
TEST(PatternCaptures, MarkerStoresWhereTheNextAtomBegan) {
  Compiled compiled("%1*.%2*", 0);
  const char* subject = "name.ext";
  char* captures[10] = {};
  ASSERT_EQ(QXRegExec(compiled.regex, subject, captures), QX_REG_MATCH);
  EXPECT_EQ(captures[1], subject);
  EXPECT_EQ(captures[2], subject + 5);
  for (int slot : {0, 3, 9}) EXPECT_EQ(captures[slot], nullptr);
}

TEST(PatternCaptures, CountAfterMarkerKeepsTheSlot) {
  // The count would otherwise name slot 300, far outside the caller's array.
  Compiled compiled("a%1{300}b", 0);
  ASSERT_EQ(compiled.result, QX_REG_OK);
  char* captures[10] = {};
  const char* subject = "ab";
  ASSERT_EQ(QXRegExec(compiled.regex, subject, captures), QX_REG_MATCH);
  // The marker is passed after "a", at offset 1, despite the count that follows it.
  EXPECT_EQ(captures[1], subject + 1);
}

TEST(PatternCaptures, FailedAlternativeLeavesItsLastAttempt) {
  // The first alternative fails after its marker was passed at "b"; the
  // second matches without touching slot 3.
  Compiled compiled("a%3bX^ab", QX_REG_ALTERNATIVES);
  char* captures[10] = {};
  const char* subject = "ab";
  ASSERT_EQ(QXRegExec(compiled.regex, subject, captures), QX_REG_MATCH);
  // Slot 3 keeps offset 1 from the failed first alternative, so captures are not reset between
  // alternatives.
  EXPECT_EQ(captures[3], subject + 1);
}

// A plain recursive rendering of the search: the reference the bounded
// matcher must agree with, result and captures alike.
bool reference_match(const std::vector<qx::text::Atom>& atoms, size_t index, const unsigned char* s, size_t n,
                     size_t pos, const char* base, char** captures) {
  // Matches atoms[index] at pos, then recurses on the rest; a run may take the terminating null at
  // pos == n, and only a last atom that took it succeeds, so a match must cover the whole subject.
  const qx::text::Atom& atom = atoms[index];
  int taken = 0;
  bool took_null = false;
  if (atom.kind == qx::text::AtomKind::kMarker) {
    // The marker slot is atom.minimum; it is written on every attempt, even ones that later fail,
    // and the library must leave the same last writes.
    if (captures) captures[atom.minimum] = const_cast<char*>(base + pos);
  } else if (atom.kind == qx::text::AtomKind::kRun) {
    while (taken < atom.maximum && pos + taken <= n && atom.set.has(s[pos + taken])) {
      if (s[pos + taken++] == 0) {
        took_null = true;
        break;
      }
    }
    if (taken < atom.minimum) return false;
  }
  if (index + 1 == atoms.size()) return took_null;
  // A run with give-back retries every count from taken down to its minimum, e.g. "*" over "abc"
  // tries 3, 2, 1, 0; a no-backtrack run or a marker tries only what it took.
  int lowest = atom.kind == qx::text::AtomKind::kRun && !atom.no_backtrack ? atom.minimum : taken;
  for (int count = taken; count >= lowest; --count) {
    if (reference_match(atoms, index + 1, s, n, pos + count, base, captures)) return true;
  }
  return false;
}

// Returns 0 for a match and 1 otherwise, the values QXRegExec is compared against: the first
// positive alternative that matches accepts, any negated one that matches rejects, and with only
// negated alternatives a name none of them matches is accepted.
int reference_exec(const QX_REGEX& regex, const char* subject, char** captures) {
  size_t n = std::strlen(subject);
  int depth = qx::text::backslash_depth(subject);
  auto attempt = [&](const qx::text::Alternative& alt) {
    // Depth 0 means no depth limit, even when the option is on.
    if (alt.depth_check && alt.depth != 0 && alt.depth != depth) return false;
    return reference_match(alt.atoms, 0, reinterpret_cast<const unsigned char*>(subject), n, 0, subject, captures);
  };
  bool any = false, matched = false;
  for (const auto& alt : regex.alternatives) {
    if (alt.negated) continue;
    any = true;
    if (attempt(alt)) {
      matched = true;
      break;
    }
  }
  if (any && !matched) return 1;
  for (const auto& alt : regex.alternatives) {
    if (alt.negated && attempt(alt)) return 1;
  }
  return 0;
}

// Compiles with alternatives and compares result and all ten captures with
// the plain search.
void expect_same_as_reference(const std::string& pattern, const std::string& subject) {
  SCOPED_TRACE("pattern '" + pattern + "' subject '" + subject + "'");
  Compiled compiled(pattern.c_str(), QX_REG_ALTERNATIVES);
  ASSERT_EQ(compiled.result, QX_REG_OK);
  char* expected[10] = {};
  char* actual[10] = {};
  // The reference and the library each start from all-null captures, so every slot, written or
  // not, must agree.
  int want = reference_exec(*compiled.regex, subject.c_str(), expected);
  ASSERT_EQ(QXRegExec(compiled.regex, subject.c_str(), actual), want);
  for (int slot = 0; slot < 10; ++slot) ASSERT_EQ(actual[slot], expected[slot]) << "slot " << slot;
  // Without captures a long search is answered from sets of positions.
  ASSERT_EQ(QXRegExec(compiled.regex, subject.c_str(), nullptr), want) << "without captures";
}

// Answers from sets of positions from the first step, so that the search a
// long match falls back on is exercised on small inputs.
class PatternBoundedSearch : public testing::Test {
 protected:
  // Budget 0 makes the search answer from position sets at once; TearDown puts back -1, the value
  // the other tests rely on.
  void SetUp() override { qx::text::set_search_budget(0); }
  void TearDown() override { qx::text::set_search_budget(-1); }
};

TEST_F(PatternBoundedSearch, KeepsCapturesOfFailedAttempts) {
  // Cases where the last write to a slot comes from an attempt that failed,
  // in this alternative or an earlier one.
  expect_same_as_reference("%D%1*a%1,b^b%3*", "11a1bb");
  expect_same_as_reference("a{0-2}%2*ba%1%2", "aaabbab1");
}

TEST_F(PatternBoundedSearch, AgreesWithPlainSearchOnRandomPatterns) {
  // Fixed seed, so a failing round repeats on every run.
  std::mt19937 random(12345);
  const std::string atoms[] = {"*", "?", "a", "b", "%1", "%2", ",", "[ab]", "a{0-2}", "*{>}", "%D", "b{1-3}"};
  const char letters[] = "ab1";
  // Stops after the first fatal failure instead of reporting up to 100000 rounds.
  for (int round = 0; round < 100000 && !HasFatalFailure(); ++round) {
    std::string pattern;
    int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) pattern += atoms[random() % std::size(atoms)];
    // One pattern in four gets a second alternative ending in marker 3 and a star, so later
    // alternatives overwrite captures.
    if (random() % 4 == 0) pattern += "^" + atoms[random() % std::size(atoms)] + "%3*";
    std::string subject;
    int length = static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) subject += letters[random() % 3];
    expect_same_as_reference(pattern, subject);
  }
}

// Random masks over the whole language (sets, classes, counts with and
// without give-back, markers reusing slots, empty atoms, negated and several
// alternatives, each option) against random subjects: the result and all ten
// captures must be those of the plain recursive search, both from the
// backtracking search (within its budget) and from sets of positions.
std::string random_mask(std::mt19937& random) {
  static const char* const atoms[] = {"*", "?", "a", "b", "A", "%1", "%2", "%3", "%0", ",", "[ab]", "[~a]",
                                      "[a-b]", "a{0-2}", "*{>}", "%D", "%A", "b{1-3}", "a{2}", "?{0-3}",
                                      "*{1-2}", "%D{2-2}", "[~b]{1-9>}", "a{0-2>}", "`*", "%X{0-1}", "*{3-}"};
  std::string mask;
  // About one mask in six starts negated, and about a third of the extra alternatives are negated
  // too.
  if (random() % 6 == 0) mask += '~';
  int count = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < count; ++i) mask += atoms[random() % std::size(atoms)];
  for (int more = static_cast<int>(random() % 3); more > 0; --more) {
    mask += random() % 3 == 0 ? "^~" : "^";
    int extra = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < extra; ++i) mask += atoms[random() % std::size(atoms)];
  }
  return mask;
}

void expect_both_searches_agree(const std::string& mask, int options, const std::string& subject) {
  SCOPED_TRACE("mask '" + mask + "' options " + std::to_string(options) + " subject '" + subject + "'");
  Compiled compiled(mask.c_str(), options);
  // Masks that do not compile under these options are skipped, not counted as failures.
  if (compiled.result != QX_REG_OK) return;
  char* expected[10] = {};
  int want = reference_exec(*compiled.regex, subject.c_str(), expected);
  // -1 runs the backtracking search within its budget, 0 the search by position sets; both must
  // equal the reference.
  for (long budget : {-1L, 0L}) {
    SCOPED_TRACE(budget == 0 ? "by positions" : "backtracking");
    qx::text::set_search_budget(budget);
    char* actual[10] = {};
    ASSERT_EQ(QXRegExec(compiled.regex, subject.c_str(), actual), want);
    for (int slot = 0; slot < 10; ++slot) ASSERT_EQ(actual[slot], expected[slot]) << "slot " << slot;
    ASSERT_EQ(QXRegExec(compiled.regex, subject.c_str(), nullptr), want) << "without captures";
  }
  qx::text::set_search_budget(-1);
}

TEST(PatternDifferential, WholeLanguageAgreesWithPlainSearch) {
  std::mt19937 random(20261213);
  const char letters[] = "abAB1-";
  // round % 4 cycles the options, so each set is used for every fourth mask.
  const int option_sets[] = {QX_REG_ALTERNATIVES, QX_REG_ALTERNATIVES | QX_REG_CASE, 0, QX_REG_CASE};
  for (int round = 0; round < 60000 && !testing::Test::HasFatalFailure(); ++round) {
    std::string subject;
    int length = static_cast<int>(random() % 11);
    for (int i = 0; i < length; ++i) subject += letters[random() % (sizeof letters - 1)];
    expect_both_searches_agree(random_mask(random), option_sets[round % 4], subject);
  }
  qx::text::set_search_budget(-1);
}

TEST(PatternDifferential, LongSubjectsAgreeBetweenBothSearches) {
  // Subjects too long for the plain search to be a reference: the search
  // with a budget large enough never to give up is, on masks whose search
  // stays small.
  std::mt19937 random(7);
  for (int round = 0; round < 3000 && !testing::Test::HasFatalFailure(); ++round) {
    std::string mask;
    const char* const atoms[] = {"*", "%1", "a", "%2", "b{1-3}", "[~b]{1-40>}", "%D", "?", "%3", "*{2-5}", ","};
    int count = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) mask += atoms[random() % std::size(atoms)];
    std::string subject;
    int length = 20 + static_cast<int>(random() % 180);
    for (int i = 0; i < length; ++i) subject += "ab1"[random() % 3];
    SCOPED_TRACE("mask '" + mask + "' subject '" + subject + "'");
    Compiled compiled(mask.c_str(), QX_REG_CASE);
    ASSERT_EQ(compiled.result, QX_REG_OK);
    // A budget of 2 to the 40th lets the backtracking search finish, making it the expected answer
    // for the position-set search that follows.
    qx::text::set_search_budget(1L << 40);
    char* expected[10] = {};
    int want = QXRegExec(compiled.regex, subject.c_str(), expected);
    qx::text::set_search_budget(0);
    char* actual[10] = {};
    EXPECT_EQ(QXRegExec(compiled.regex, subject.c_str(), actual), want);
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(actual[slot], expected[slot]) << "slot " << slot;
  }
  qx::text::set_search_budget(-1);
}

TEST(PatternThreads, OneMaskLongSubjectsWithCapturesOnSeveralThreads) {
  // A compiled mask may serve several threads at once; the position search
  // that long subjects fall back on keeps its arrays per thread.
  Compiled compiled("%1*a%2*a%3*a%4b", QX_REG_CASE);
  ASSERT_EQ(compiled.result, QX_REG_OK);
  std::vector<std::string> subjects;
  for (size_t length : {9000u, 12100u, 15200u, 18300u}) {
    std::string subject(length, 'a');
    subject[length / 3] = 'c';
    subjects.push_back(subject);
  }
  struct Answer {
    int result;
    std::vector<ptrdiff_t> offsets;
  };
  auto answer = [&](const std::string& subject) {
    char* captures[10] = {};
    Answer a{QXRegExec(compiled.regex, subject.c_str(), captures), {}};
    // Offsets from the subject, -1 for an empty slot, so answers compare and print independently
    // of addresses.
    for (char* capture : captures) a.offsets.push_back(capture ? capture - subject.c_str() : -1);
    return a;
  };
  std::vector<Answer> alone;
  // The single-threaded answers, computed before any thread starts, are what each thread must
  // reproduce.
  for (const std::string& subject : subjects) alone.push_back(answer(subject));
  // One counter per thread, each written only by its own thread, so no counter is shared.
  std::vector<int> wrong(subjects.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < subjects.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 80; ++round) {
        Answer a = answer(subjects[t]);
        if (a.result != alone[t].result || a.offsets != alone[t].offsets) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < subjects.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(alone[0].result, QX_REG_NOMATCH);
}

TEST(PatternWork, ManyStarsAgainstLongNameStayBounded) {
  std::string pattern;
  // Twenty "*a" then "*b" against 200 "a"s: the "b" never appears, so every split of the subject
  // among the stars fails.
  for (int i = 0; i < 20; ++i) pattern += "*a";
  pattern += "*b";
  std::string subject(200, 'a');
  // Turns on the step counter that last_exec_steps reads after each exec.
  qx::text::count_exec_steps(true);
  for (bool with_captures : {false, true}) {
    SCOPED_TRACE(with_captures);
    // The trailing marker makes the captures path do the same work.
    std::string marked = with_captures ? pattern + "%1" : pattern;
    Compiled compiled(marked.c_str(), 0);
    char* captures[10] = {};
    EXPECT_EQ(QXRegExec(compiled.regex, subject.c_str(), with_captures ? captures : nullptr), QX_REG_NOMATCH);
    // Plain backtracking would take on the order of 200^20 steps.
    EXPECT_LT(qx::text::last_exec_steps(), 200000);
  }
  qx::text::count_exec_steps(false);
}

}  // namespace
