// Allocation failures at every step: each call ends in success or in
// SDS_RC_NO_MEMORY with the documented outputs, and nothing leaks (ASan).
#include <gtest/gtest.h>

#include "qx/sds.h"
#include "common/alloc_fault.h"
#include "sds_fixture.h"

namespace {

// Disarms fault injection after each test, even one stopped by a failed assertion, so later tests
// allocate normally.
class SdsOutOfMemory : public ::testing::Test {
 protected:
  void TearDown() override { qx::alloc_fault::disarm(); }
};

TEST_F(SdsOutOfMemory, ListAndPackingFailCleanlyAtEveryAllocation) {
  const uint32_t v = 42;
  // Each pass lets one more allocation succeed, so every allocation in the sequence is made to
  // fail once. The loop ends only when the whole sequence succeeds.
  for (int allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    qx::alloc_fault::fail_after(allowed);
    SDS_LIST* list = SdsInitList();
    if (!list) continue;
    unsigned rc = SdsAddListEntry(list, "A", 4, &v, SDS_TYPE_LONG);
    if (rc == SDS_RC_SUCCESS) rc = SdsAddListEntry(list, "B", 3, "abc", SDS_TYPE_TEXT);
    // 9 is a marker: a failed SdsCreateBuffer must leave size as it was and buffer null.
    uint32_t size = 9;
    void* buffer = nullptr;
    if (rc == SDS_RC_SUCCESS) rc = SdsCreateBuffer(list, &size, &buffer);
    // Disarmed before the list is freed and the results are checked, so those steps are not failed
    // as well.
    qx::alloc_fault::disarm();
    SdsFreeList(list);
    if (rc == SDS_RC_SUCCESS) {
      // 20 bytes of header and terminator, 12 for "A" (6 + 2 + 4) and 12 for "B" (6 + 2 + 3 + 1).
      EXPECT_EQ(size, 20u + 12u + 12u);
      SdsFreeBuffer(buffer);
      break;
    }
    EXPECT_EQ(rc, SDS_RC_NO_MEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 9u);
  }
}

TEST_F(SdsOutOfMemory, AppendReleasesTheOldBufferAndClearsBothOutputs) {
  sdstest::OwnedBuffer buffer = sdstest::make_buffer({sdstest::long_value("A", 1)});
  qx::alloc_fault::fail_after(0);
  const uint32_t v = 2;
  EXPECT_EQ(SdsAppendBufferEntry("B", 4, &v, SDS_TYPE_LONG, buffer.address(), buffer.size_address()),
            SDS_RC_NO_MEMORY);
  EXPECT_EQ(buffer.get(), nullptr);  // the old block is gone, not leaked (ASan checks)
  EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(SdsOutOfMemory, MergeSetsBothOutputsToZero) {
  sdstest::OwnedBuffer a = sdstest::make_buffer({sdstest::long_value("A", 1)});
  sdstest::OwnedBuffer b = sdstest::make_buffer({sdstest::long_value("B", 2)});
  qx::alloc_fault::fail_after(0);
  uint32_t size = 99;
  // out starts non-null so the test can see the merge clear it.
  void* out = &size;
  EXPECT_EQ(SdsMergeBuffers(a.get(), b.get(), &size, &out), SDS_RC_NO_MEMORY);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(SdsOutOfMemory, SizesBeyondThirtyTwoBitsAreRefusedBeforeAllocating) {
  SDS_LIST* list = SdsInitList();
  const unsigned char byte = 1;
  // The data pointer is never read: the entry's size is refused first.
  EXPECT_EQ(SdsAddListEntry(list, "A", 0xFFFFFFF0u, &byte, 0x77), SDS_RC_NO_MEMORY);
  EXPECT_EQ(list->first_p, nullptr);
  SdsFreeList(list);
  sdstest::OwnedBuffer buffer = sdstest::make_buffer({});
  EXPECT_EQ(SdsAppendBufferEntry("A", 0xFFFFFFF0u, &byte, 0x77, buffer.address(), buffer.size_address()),
            SDS_RC_NO_MEMORY);
  EXPECT_EQ(buffer.get(), nullptr);
}

}  // namespace
