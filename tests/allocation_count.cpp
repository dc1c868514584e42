// SPDX-License-Identifier: BSD-2-Clause
#include "tests/allocation_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
// Replaces the C library's allocation functions for the whole binary, tallying calls in Count
// while gCounting is set before passing them to glibc's __libc_ functions. Callers bracket the
// measured code with start and stop, then read the total.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void Count() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
}

}  // namespace

namespace qvtest {

void StartCountingAllocations() {
  // The total is cleared before counting is switched on, so no allocation of the new count is
  // wiped.
  gAllocations = 0;
  gCounting = true;
}

void StopCountingAllocations() {
  gCounting = false;
}

long AllocationsCounted() {
  return gAllocations.load();
}

}  // namespace qvtest

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  Count();
  void* p = __libc_memalign(alignment, size);
  // Failure is the return value itself, and *out keeps its old value.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  __libc_free(p);
}
}
