// SPDX-License-Identifier: BSD-2-Clause
// The filter instance's pool of library contexts: a context is never held
// by two frames at once, frames in flight together get as many contexts
// (up to the bound), and the threads setting is split over them.
#include "mlt/context_pool.h"

#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qvmlt {
namespace {

using quorvel_mlt::ContextPool;
using quorvel_mlt::ContextThreads;
using quorvel_mlt::MostContexts;
using quorvel_mlt::PooledContext;

constexpr int64_t kHd = 1920 * 1080;
constexpr int64_t kUhd = 3840 * 2160;

TEST(ContextThreads, TheThreadsSettingIsSpreadOverTheContextsAtLeastOneEach) {
  struct Case {
    int threads, contexts;
    std::vector<int> expected;  // per context, in order
  };
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (const Case& c : {Case{1, 1, {1}}, Case{8, 1, {8}}, Case{15, 4, {4, 4, 4, 3}},
                        Case{16, 4, {4, 4, 4, 4}}, Case{3, 2, {2, 1}}, Case{2, 4, {1, 1, 1, 1}},
                        // As the library counts them: above 64 is 64.
                        Case{1024, 1, {64}}, Case{1024, 3, {22, 21, 21}}}) {
    std::vector<int> got;
    for (int i = 0; i < c.contexts; ++i) got.push_back(ContextThreads(c.threads, i, c.contexts));
    EXPECT_EQ(got, c.expected) << "threads=" << c.threads << " over " << c.contexts;
  }
  // 0 is one per core, spread as that number.
  for (int contexts : {1, 2, 3, 7}) {
    int sum = 0;
    for (int i = 0; i < contexts; ++i) {
      EXPECT_EQ(ContextThreads(0, i, contexts), ContextThreads(cores, i, contexts));
      sum += ContextThreads(0, i, contexts);
    }
    EXPECT_EQ(sum, std::max(std::min(cores, 64), contexts)) << contexts << " contexts";
  }
}

TEST(ContextPool, TheBoundFollowsTheFrameSize) {
  EXPECT_EQ(MostContexts(kHd), 11);
  EXPECT_EQ(MostContexts(kUhd), 3);
  EXPECT_EQ(MostContexts(7680 * 4320), 1);
  EXPECT_EQ(MostContexts(176 * 112), 32);
  EXPECT_EQ(MostContexts(0), 32);
}

// Frames that are in flight together, each holding its context until all
// have one, must get as many distinct contexts; afterwards the pool hands
// the same ones out again instead of making more.
TEST(ContextPool, FramesInFlightTogetherGetContextsOfTheirOwn) {
  for (int frames : {1, 2, 4, 8}) {
    ContextPool pool;
    std::mutex mutex;
    std::condition_variable all_in;
    int holding = 0;
    std::vector<PooledContext*> held(frames);
    std::vector<int> threads(frames);
    std::vector<std::thread> workers;
    for (int f = 0; f < frames; ++f) {
      workers.emplace_back([&, f] {
        const ContextPool::Lease lease = pool.Take(16, kHd);
        held[f] = lease.slot;
        threads[f] = lease.threads;
        std::unique_lock<std::mutex> lock(mutex);
        ++holding;
        all_in.notify_all();
        all_in.wait(lock, [&] { return holding == frames; });
        lock.unlock();
        pool.Give(lease.slot);
      });
    }
    for (std::thread& w : workers) w.join();
    const std::set<PooledContext*> distinct(held.begin(), held.end());
    EXPECT_EQ(distinct.size(), size_t(frames)) << frames << " frames at once";
    EXPECT_EQ(distinct.count(nullptr), 0u);
    EXPECT_EQ(pool.Size(), frames);
    for (int t : threads) EXPECT_GE(t, 1);
    // Later frames one at a time reuse what there is, each split as the
    // pool now stands.
    std::vector<int> later;
    for (int f = 0; f < 2 * frames; ++f) {
      const ContextPool::Lease lease = pool.Take(16, kHd);
      ASSERT_EQ(distinct.count(lease.slot), 1u);
      EXPECT_EQ(lease.threads, ContextThreads(16, lease.slot->index, frames));
      pool.Give(lease.slot);
    }
    EXPECT_EQ(pool.Size(), frames);
  }
}

// At the bound a frame waits for a context given back and gets that one.
TEST(ContextPool, AtTheBoundAFrameWaitsForAContextGivenBack) {
  ContextPool pool;
  std::vector<PooledContext*> held;
  for (int i = 0; i < MostContexts(kUhd); ++i) held.push_back(pool.Take(0, kUhd).slot);
  std::atomic<PooledContext*> got{nullptr};
  std::thread waiting([&] { got = pool.Take(0, kUhd).slot; });
  pool.Give(held[1]);
  waiting.join();
  EXPECT_EQ(got.load(), held[1]);
  EXPECT_EQ(pool.Size(), MostContexts(kUhd));
  for (PooledContext* slot : {held[0], held[2], got.load()}) pool.Give(slot);
}

// Many frames on many threads through real contexts: no context is ever
// held twice, and every frame's context holds the settings it was given.
TEST(ContextPool, NoContextIsHeldByTwoFramesAtOnce) {
  ContextPool pool;
  std::atomic<int> overlaps{0}, wrong{0};
  std::vector<std::atomic<int>> in_use(64);
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int f = 0; f < 200; ++f) {
        const ContextPool::Lease lease = pool.Take(4, 64 * 64);
        if (!lease.slot) {
          ++wrong;
          continue;
        }
        if (in_use[lease.slot->index]++ != 0) ++overlaps;
        QuorvelSettings s;
        quorvel_default_settings(&s);
        s.blur_threshold = (w * 7 + f) % 100;
        if (quorvel_mlt::Apply(lease.slot, s, lease.threads) != QUORVEL_OK ||
            lease.slot->applied.blur_threshold != s.blur_threshold ||
            lease.slot->applied.threads != lease.threads) {
          ++wrong;
        }
        --in_use[lease.slot->index];
        pool.Give(lease.slot);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(pool.Size(), 1);
  EXPECT_LE(pool.Size(), 8);
}

}  // namespace
}  // namespace qvmlt
