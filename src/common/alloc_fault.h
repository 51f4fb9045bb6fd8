// One place where allocation failures are injected. Every family's
// allocation points ask should_fail() first, so a test can walk a fault
// through every allocation of an operation (fail at the 1st, the 2nd, ...)
// and check that each path out of memory cleans up.
#pragma once

namespace qx::alloc_fault {

// Whether the allocation about to be made must fail. Costs one relaxed load
// when no failure is armed.
bool should_fail() noexcept;

// Tests only: let `successes` more allocations succeed, then fail every
// later one until disarm(). Safe to race with should_fail() on any thread:
// exactly `successes` allocations pass in total.
void fail_after(long successes) noexcept;
void disarm() noexcept;

}  // namespace qx::alloc_fault
