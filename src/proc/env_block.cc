/*
 * Merges the caller's texts and the process environment into one malloc'd block. Both lists are
 * copied into one work buffer, the pointers are stable-sorted case-insensitively, and the sorted
 * texts are laid out NUL-separated, with an extra zero byte ending the block. block_entries turns
 * such a block back into a null-terminated pointer list for a child. Every failure is traced and
 * gives null.
 */
#include "proc/env_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/alloc_fault.h"
#include "common/ascii.h"
#include "proc/proc_trace.h"
#include "qx/proc.h"

namespace qx::proc {

namespace {

constexpr const char* kEnv = "NewEnv";

// The buffer is zero-filled, so a text copied without its terminator still ends in NUL.
// alloc_fault can make this fail as a real allocation would.
void* zeroed(size_t size) noexcept { return alloc_fault::should_fail() ? nullptr : std::calloc(size, 1); }

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

}  // namespace

// Bytes are compared after lower-casing, and the first mismatch decides by unsigned value. Equal
// texts give false, as stable_sort's strict ordering needs. Example: "PATH=a" against "path=b" is
// equal up to 'a' and 'b', so it gives true.
bool precedes_ignoring_case(const char* a, const char* b) noexcept {
  for (;; ++a, ++b) {
    auto x = static_cast<unsigned char>(ascii::to_lower(*a));
    auto y = static_cast<unsigned char>(ascii::to_lower(*b));
    if (x != y) return x < y;
    if (!x) return false;
  }
}

char* build_environment_block(const char* const* variables, const char* const* process_env, bool trace_on) noexcept {
  if (!variables) {
    trace(kEnv, ">Invalid environment block passed from caller");
    return nullptr;
  }
  // An empty text would read as the block's end and hide every text sorted
  // after it (all of them: it sorts first), so empty texts are skipped.
  size_t count = 0;
  size_t total = 0;
  // Each text counts its length plus one byte for its NUL.
  for (const char* const* v = variables; *v; ++v) {
    if (!**v) continue;
    total += std::strlen(*v) + 1;
    ++count;
  }
  if (trace_on) trace(kEnv, "Number of newenvs = %zu\n", count);
  if (!process_env) {
    trace(kEnv, ">Invalid environment block passed from GetEnvironmentStrings");
    return nullptr;
  }
  for (const char* const* v = process_env; *v; ++v) {
    if (!**v) continue;
    total += std::strlen(*v) + 1;
    ++count;
  }
  if (trace_on) trace(kEnv, "Total envs = %zu\n", count);

  // Texts are copied first, so that a process environment changed by another
  // thread meanwhile cannot make the sizes disagree.
  std::unique_ptr<char, FreeDeleter> work(static_cast<char*>(zeroed(total + 1)));
  std::unique_ptr<const char*[], FreeDeleter> table(
      static_cast<const char**>(zeroed(MAXENVS * sizeof(const char*))));
  if (!work || !table) {
    trace(kEnv, ">Insufficient memory available\n");
    return nullptr;
  }
  size_t used = 0;
  size_t entries = 0;
  // Caller texts are copied first, so after the stable sort a caller text stays ahead of a process
  // text that compares equal. Both are kept.
  for (const char* const* list : {variables, process_env}) {
    for (const char* const* v = list; *v; ++v) {
      if (!**v) continue;
      if (entries == MAXENVS) {
        trace(kEnv, ">MAXENVS exceeded - too many variables!!\n");
        return nullptr;
      }
      size_t length = std::strlen(*v);
      // break leaves only the inner loop, so a grown text stops this list, but the next list is
      // still copied.
      if (used + length + 1 > total) break;  // the environment grew meanwhile
      std::memcpy(work.get() + used, *v, length);
      table[entries++] = work.get() + used;
      used += length + 1;
    }
  }
  std::stable_sort(table.get(), table.get() + entries, precedes_ignoring_case);

  // The sorted texts take exactly the bytes used, and used is at most total. At least one zero
  // byte therefore follows the last text's NUL, and an empty block is a single zero byte.
  char* block = static_cast<char*>(zeroed(total + 1));
  if (!block) {
    trace(kEnv, ">Insufficient memory available\n");
    return nullptr;
  }
  size_t at = 0;
  for (size_t i = 0; i < entries; ++i) {
    size_t length = std::strlen(table[i]);
    std::memcpy(block + at, table[i], length);
    at += length + 1;
    if (trace_on) trace("NewEnvSorted", "%s\n", table[i]);
  }
  return block;
}

// Walking stops at the first empty text. A null block gives a list holding only the closing null
// pointer.
std::vector<const char*> block_entries(const char* block) {
  std::vector<const char*> entries;
  for (const char* p = block; p && *p; p += std::strlen(p) + 1) entries.push_back(p);
  entries.push_back(nullptr);
  return entries;
}

}  // namespace qx::proc
