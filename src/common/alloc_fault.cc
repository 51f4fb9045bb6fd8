#include "common/alloc_fault.h"

#include <atomic>

namespace qx::alloc_fault {
namespace {

// Allocations still allowed to succeed; negative when nothing is armed.
std::atomic<long> g_allowed{-1};

}  // namespace

bool should_fail() noexcept {
  long left = g_allowed.load(std::memory_order_relaxed);
  // Each success takes one from the count in a single step, so threads
  // racing here never let more than the armed number through.
  while (left > 0) {
    if (g_allowed.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return left == 0;
}

void fail_after(long successes) noexcept { g_allowed.store(successes < 0 ? 0 : successes); }

void disarm() noexcept { g_allowed.store(-1); }

}  // namespace qx::alloc_fault
