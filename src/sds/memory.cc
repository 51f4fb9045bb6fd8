/*
 * Puts lists and buffers on the C heap; allocate and reallocate return null without touching the
 * heap when the fault injector says fail.
 */
#include "sds/memory.h"

#include <cstdlib>

#include "common/alloc_fault.h"

namespace qx::sds {

void* allocate(size_t size) noexcept { return alloc_fault::should_fail() ? nullptr : std::malloc(size); }

void* reallocate(void* block, size_t size) noexcept {
  return alloc_fault::should_fail() ? nullptr : std::realloc(block, size);
}

// Release never fails.
void release(void* block) noexcept { std::free(block); }

}  // namespace qx::sds
