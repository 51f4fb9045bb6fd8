// Environment blocks: the caller's texts and the process environment, sorted
// without regard to case, nothing merged, at most MAXENVS texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/alloc_fault.h"
#include "proc/env_block.h"
#include "proc/proc_fixture.h"
#include "qx/proc.h"

namespace {

using Texts = std::vector<std::string>;

// The pointers borrow from `texts`, so the vector passed in must outlive the list; the final null
// marks the end for the block builder.
std::vector<const char*> null_ended(const Texts& texts) {
  std::vector<const char*> list;
  for (const std::string& t : texts) list.push_back(t.c_str());
  list.push_back(nullptr);
  return list;
}

// The texts of a block, and whether it ends in the extra NUL.
Texts texts_of(const char* block) {
  Texts out;
  // Null entries from block_entries are dropped, so only the texts reach the comparison.
  for (const char* entry : qx::proc::block_entries(block)) {
    if (entry) out.push_back(entry);
  }
  return out;
}

// Frees the block with std::free when the scope ends, so a failed assertion later in the test does
// not leak it.
struct Block {
  char* p;
  ~Block() { std::free(p); }
};

TEST(EnvironmentBlock, SortsCallerAndProcessTextsIgnoringCase) {
  struct {
    const char* name;
    // In "whole text compared" the '=' counts as a character: A=9 precedes a_=2 since '=' is below
    // '_', and a_=2 precedes AB=1 since '_' is below 'b'. In "letters as lower case" Z reads as z,
    // so '_' comes before both letters.
    Texts caller, process, block;
  } cases[] = {
      {"mixed case", {"b=2", "A=1"}, {"C=3"}, {"A=1", "b=2", "C=3"}},
      {"nothing merged", {"PATH=x"}, {"Path=y"}, {"PATH=x", "Path=y"}},
      {"caller twice", {"X=1", "X=1"}, {}, {"X=1", "X=1"}},
      {"whole text compared", {"AB=1"}, {"A=9", "a_=2"}, {"A=9", "a_=2", "AB=1"}},
      {"letters as lower case", {"Z=1"}, {"_=1", "a=1"}, {"_=1", "a=1", "Z=1"}},
      {"empty caller", {}, {"B=2", "a=1"}, {"a=1", "B=2"}},
      {"nothing at all", {}, {}, {}},
      // An empty text would sort first and read as the block's end.
      {"empty caller text skipped", {"b=2", "", "A=1"}, {"C=3"}, {"A=1", "b=2", "C=3"}},
      {"empty process text skipped", {"b=2"}, {"", "C=3"}, {"b=2", "C=3"}},
      {"only empty texts", {"", ""}, {""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto caller = null_ended(c.caller);
    auto process = null_ended(c.process);
    Block block{qx::proc::build_environment_block(caller.data(), process.data(), false)};
    ASSERT_NE(block.p, nullptr);
    EXPECT_EQ(texts_of(block.p), c.block);
    size_t size = 0;
    // Each text takes its length plus its NUL; for A=1 b=2 C=3 that is 12, so p[12] must be the
    // second NUL. An empty block gives 0 and checks p[0].
    for (const std::string& t : c.block) size += t.size() + 1;
    EXPECT_EQ(block.p[size], '\0') << "the block ends in two NULs";
  }
}

// With 0 as the second argument the builder reads the process's own environment, so the variable
// set by ScopedEnv must appear beside the caller's text.
TEST(EnvironmentBlock, ExportCopiesTheProcessEnvironment) {
  qxtest::ScopedEnv env("QX_PROC_BLOCK_TEST", "here");
  const char* extra[] = {"qx_proc_block_extra=1", nullptr};
  Block block{NewEnvironmentBlock(extra, 0)};
  ASSERT_NE(block.p, nullptr);
  Texts texts = texts_of(block.p);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "QX_PROC_BLOCK_TEST=here"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "qx_proc_block_extra=1"), texts.end());
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return qx::proc::precedes_ignoring_case(a.c_str(), b.c_str());
  }));
}

TEST(EnvironmentBlock, AtMostMaxenvsTexts) {
  Texts caller;
  // MAXENVS-1 caller texts plus the one process text make exactly MAXENVS, which is accepted; the
  // extra caller text below makes MAXENVS+1, which is refused.
  for (int i = 0; i < MAXENVS - 1; ++i) caller.push_back("V" + std::to_string(i) + "=x");
  Texts process = {"LAST=1"};
  auto c = null_ended(caller);
  auto p = null_ended(process);
  qxproctest::TraceCapture trace;
  Block full{qx::proc::build_environment_block(c.data(), p.data(), false)};
  ASSERT_NE(full.p, nullptr);
  EXPECT_EQ(texts_of(full.p).size(), static_cast<size_t>(MAXENVS));

  caller.push_back("ONE_MORE=1");
  c = null_ended(caller);
  EXPECT_EQ(qx::proc::build_environment_block(c.data(), p.data(), false), nullptr);
  EXPECT_TRUE(trace.contains("NewEnv: >MAXENVS exceeded - too many variables!!"));
}

// Each failure is traced although tracing is off in every call.
TEST(EnvironmentBlock, FailuresAreTracedWithTraceOff) {
  qxproctest::TraceCapture trace;
  const char* none[] = {nullptr};
  EXPECT_EQ(NewEnvironmentBlock(nullptr, 0), nullptr);
  EXPECT_TRUE(trace.contains("NewEnv: >Invalid environment block passed from caller"));
  EXPECT_EQ(qx::proc::build_environment_block(none, nullptr, false), nullptr);
  EXPECT_TRUE(trace.contains("NewEnv: >Invalid environment block passed from GetEnvironmentStrings"));
  FreeEnvironmentBlock(nullptr);
  EXPECT_TRUE(trace.contains("FreeEnv: Null pEnv"));
}

TEST(EnvironmentBlock, TraceListsCountsAndSortedTexts) {
  qxproctest::TraceCapture trace;
  const char* caller[] = {"b=2", "A=1", nullptr};
  const char* process[] = {"C=3", nullptr};
  Block block{qx::proc::build_environment_block(caller, process, true)};
  // The two count lines come first, so lines[2] and lines[4] hold the first and last of the three
  // sorted texts.
  EXPECT_EQ(trace.lines().size(), 5u);
  EXPECT_TRUE(trace.contains("NewEnv: Number of newenvs = 2"));
  EXPECT_TRUE(trace.contains("NewEnv: Total envs = 3"));
  auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[2].find("NewEnvSorted: A=1"), std::string::npos);
  EXPECT_NE(lines[4].find("NewEnvSorted: C=3"), std::string::npos);
}

TEST(EnvironmentBlock, OutOfMemoryAtEachAllocationFailsCleanly) {
  const char* caller[] = {"A=1", nullptr};
  const char* process[] = {"B=2", nullptr};
  qxproctest::TraceCapture trace;
  // n rises until the builder gets every allocation it needs; each earlier attempt must return
  // null and trace the memory failure.
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    qx::alloc_fault::fail_after(n);
    char* block = qx::proc::build_environment_block(caller, process, false);
    // Disarmed before any assertion so that the test's own allocations are not made to fail.
    qx::alloc_fault::disarm();
    if (block) {
      EXPECT_EQ(texts_of(block), (Texts{"A=1", "B=2"}));
      std::free(block);
      break;
    }
    EXPECT_TRUE(trace.contains("NewEnv: >Insufficient memory available"));
    // Bounds the loop should the builder never succeed.
    ASSERT_LT(n, 10);
  }
}

}  // namespace
