// The allocation-fault seam: how many allocations it lets through, also
// when threads race on it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/alloc_fault.h"

namespace {

class AllocFault : public ::testing::Test {
 protected:
  void TearDown() override { qx::alloc_fault::disarm(); }
};

TEST_F(AllocFault, PassesTheArmedNumberThenFailsUntilDisarmed) {
  EXPECT_FALSE(qx::alloc_fault::should_fail());
  qx::alloc_fault::fail_after(2);
  EXPECT_FALSE(qx::alloc_fault::should_fail());
  EXPECT_FALSE(qx::alloc_fault::should_fail());
  EXPECT_TRUE(qx::alloc_fault::should_fail());
  EXPECT_TRUE(qx::alloc_fault::should_fail());
  qx::alloc_fault::fail_after(0);
  EXPECT_TRUE(qx::alloc_fault::should_fail());
  qx::alloc_fault::disarm();
  EXPECT_FALSE(qx::alloc_fault::should_fail());
}

// A count taken by a load and a separate store would let more through
// when threads interleave.
TEST_F(AllocFault, ThreadsRacingGetExactlyTheArmedNumberThrough) {
  constexpr long kAllowed = 2000000;
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 1000000;
  qx::alloc_fault::fail_after(kAllowed);
  std::atomic<long> passed{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Start together, so that the calls overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      long mine = 0;
      for (int i = 0; i < kCallsEach; ++i) mine += !qx::alloc_fault::should_fail();
      passed += mine;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(passed.load(), kAllowed);
}

}  // namespace
