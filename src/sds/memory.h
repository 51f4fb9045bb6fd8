// Allocation for lists and buffers, from the C run-time heap (callers may
// release buffers with free). Every allocation is an injection point of
// common/alloc_fault.h, so tests can fail the n-th one.
#pragma once

#include <cstddef>

namespace qx::sds {

void* allocate(size_t size) noexcept;
void* reallocate(void* block, size_t size) noexcept;
void release(void* block) noexcept;

}  // namespace qx::sds
