// SPDX-License-Identifier: BSD-2-Clause
#include "mlt/context_pool.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

#include "mlt/properties.h"

namespace quorvel_mlt {

namespace {

// The most threads a context runs on, as the library counts them.
constexpr int kMostThreads = 64;
constexpr int kMostContexts = 32;
// What the contexts beyond the first may hold between them. A context's
// buffers and the filter's own planes come to about 12 bytes a pixel.
constexpr int64_t kFurtherContextsBytes = int64_t{256} << 20;
constexpr int64_t kContextBytesPerPixel = 12;

}  // namespace

int ContextThreads(int threads, int index, int contexts) {
  int total = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  total = std::clamp(total, 1, kMostThreads);
  contexts = std::max(contexts, 1);
  const int share = total / contexts + (index < total % contexts ? 1 : 0);
  return std::max(share, 1);
}

int MostContexts(int64_t pixels) {
  const int64_t each = std::max<int64_t>(pixels, 1) * kContextBytesPerPixel;
  return static_cast<int>(std::min<int64_t>(kMostContexts, 1 + kFurtherContextsBytes / each));
}

ContextPool::~ContextPool() {
  for (auto& slot : all_) quorvel_close(&slot->context);
}

ContextPool::Lease ContextPool::Take(int threads, int64_t pixels) {
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t most = static_cast<size_t>(MostContexts(pixels));
  freed_.wait(lock, [&] { return !free_.empty() || all_.size() < most; });
  Lease lease;
  if (free_.empty()) {
    try {
      auto slot = std::make_unique<PooledContext>();
      slot->index = static_cast<int>(all_.size());
      // Room for every context in the free list, so that Give never
      // allocates.
      free_.reserve(all_.size() + 1);
      all_.push_back(std::move(slot));
      lease.slot = all_.back().get();
    } catch (const std::bad_alloc&) {
      // The contexts there are do the work.
      freed_.wait(lock, [&] { return !free_.empty() || all_.empty(); });
    }
  }
  if (!lease.slot && !free_.empty()) {
    // The context given back last: its buffers are the likeliest in cache.
    lease.slot = free_.back();
    free_.pop_back();
  }
  if (lease.slot) {
    lease.threads = ContextThreads(threads, lease.slot->index, static_cast<int>(all_.size()));
  }
  return lease;
}

void ContextPool::Give(PooledContext* slot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(slot);
  }
  freed_.notify_one();
}

int ContextPool::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(all_.size());
}

int Apply(PooledContext* slot, QuorvelSettings settings, int threads) {
  settings.threads = threads;
  int rc = QUORVEL_OK;
  if (!slot->context) {
    rc = quorvel_open(&slot->context, &settings);
  } else if (!SameSettings(settings, slot->applied)) {
    rc = quorvel_set_settings(slot->context, &settings);
  }
  if (rc == QUORVEL_OK) slot->applied = settings;
  return rc;
}

}  // namespace quorvel_mlt
