// Allocation for lists and buffers, from the C run-time heap (callers may
// release buffers with free). A test can make the n-th allocation from now
// fail, to check that every path out of memory leaves nothing behind.
#pragma once

#include <cstddef>

namespace qx::sds {

void* allocate(size_t size) noexcept;
void* reallocate(void* block, size_t size) noexcept;
void release(void* block) noexcept;

// Tests only: let `successes` more allocations succeed, then fail every one
// until called again; a negative count lets all succeed.
void fail_allocations_after(int successes) noexcept;

}  // namespace qx::sds
