// SPDX-License-Identifier: BSD-2-Clause
// The count must see the allocations it is meant to: through operator new,
// and on another thread. Linked into every binary that counts.
#include "tests/allocation_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

TEST(AllocationCount, SeesEveryAllocation) {
  qvtest::StartCountingAllocations();
  auto* p = new std::vector<int>(100);
  std::thread([] { std::free(std::malloc(10)); }).join();
  qvtest::StopCountingAllocations();
  delete p;
  EXPECT_GE(qvtest::AllocationsCounted(), 3);
}
