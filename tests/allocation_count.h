// SPDX-License-Identifier: BSD-2-Clause
// Counts every allocation of the process, on any thread, by standing in for
// the C library's allocator (which it then calls). A test binary that links
// allocation_count.cpp must not be built under the sanitizers, which stand
// in for the allocator themselves.
#pragma once

namespace qvtest {

// Starts a count from 0.
void StartCountingAllocations();
// Stops counting; the count stays readable.
void StopCountingAllocations();
// Allocations since the last start.
long AllocationsCounted();

}  // namespace qvtest
