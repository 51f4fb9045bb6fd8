#include "sds/memory.h"

#include <cstdlib>

namespace qx::sds {
namespace {
int g_allowed = -1;  // test seam only; negative: no injected failures

bool injected_failure() noexcept {
  if (g_allowed < 0) return false;
  if (g_allowed == 0) return true;
  --g_allowed;
  return false;
}
}  // namespace

void* allocate(size_t size) noexcept { return injected_failure() ? nullptr : std::malloc(size); }

void* reallocate(void* block, size_t size) noexcept {
  return injected_failure() ? nullptr : std::realloc(block, size);
}

void release(void* block) noexcept { std::free(block); }

void fail_allocations_after(int successes) noexcept { g_allowed = successes; }

}  // namespace qx::sds
