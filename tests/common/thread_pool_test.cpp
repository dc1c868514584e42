// SPDX-License-Identifier: BSD-2-Clause
// The pools the library's contexts share: however many run jobs at once and
// from whatever threads, every task runs once, on an index below its pool's
// size that no other task of its job holds at the same time; a job finishes
// with every common worker busy elsewhere; the common workers stay within
// the cores, start as requests grow, keep what the system gave, and stop
// with the last pool that asked for any.
#include "common/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

int32_t Capacity() {
  const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
  return cores > 1 ? cores - 1 : 0;
}

// The size a shared pool asked for `threads` gets with `running` common
// workers.
int32_t SizeWith(int32_t threads, int32_t running) {
  return std::min(threads, running + 1);
}

// Records what the tasks of one job see: each task's runs, the indices out
// of range, and an index held by two tasks at once.
struct JobRecord {
  std::vector<std::atomic<int>> runs;
  std::vector<std::atomic<int>> holders;  // by thread index: tasks running on it now
  std::atomic<int> outOfRange{0}, sharedIndex{0};
  std::atomic<int32_t> highest{0};
  JobRecord(int32_t tasks, int32_t threads)
      : runs(static_cast<size_t>(tasks)), holders(static_cast<size_t>(threads)) {}

  void Task(int32_t task, int32_t thread) {
    runs[static_cast<size_t>(task)].fetch_add(1);
    if (thread < 0 || thread >= static_cast<int32_t>(holders.size())) {
      outOfRange.fetch_add(1);
      return;
    }
    int32_t seen = highest.load();
    while (thread > seen && !highest.compare_exchange_weak(seen, thread)) {
    }
    if (holders[static_cast<size_t>(thread)].fetch_add(1) != 0) sharedIndex.fetch_add(1);
    // Long enough for other threads to take tasks of the job meanwhile.
    volatile uint32_t spin = 0;
    for (int i = 0; i < 2000; ++i) spin = spin + static_cast<uint32_t>(i);
    holders[static_cast<size_t>(thread)].fetch_sub(1);
  }
};

// Pools of several sizes, each on a caller thread of its own, run jobs of
// sizes that leave workers idle and that outnumber the threads, all at once.
TEST(SharedThreadPool, ManyPoolsAtOnceRunEachTaskOnceOnIndicesOfTheirOwn) {
  const std::vector<int32_t> sizes = {2, 3, 4, 8, 15, 64, 2, 5, 16, 3, 7, 1};
  std::vector<std::unique_ptr<ThreadPool>> pools;
  for (int32_t threads : sizes) {
    pools.push_back(std::make_unique<ThreadPool>(ThreadPool::Workers::kShared));
    pools.back()->Start(threads);
  }
  EXPECT_LE(ThreadPool::SharedWorkers(), Capacity());
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (size_t p = 0; p < pools.size(); ++p) {
    callers.emplace_back([&, p] {
      ThreadPool& pool = *pools[p];
      const int32_t threads = pool.size();
      if (threads > sizes[p] || threads > Capacity() + 1) failures.fetch_add(1000);
      for (int32_t j = 0; j < 150; ++j) {
        const int32_t tasks = 1 + (j * 7 + static_cast<int32_t>(p)) % 41;
        JobRecord record(tasks, threads);
        auto task = [&](int32_t t, int32_t thread) { record.Task(t, thread); };
        pool.Run(tasks, task);
        int wrong = record.outOfRange.load() + record.sharedIndex.load();
        for (int32_t t = 0; t < tasks; ++t) wrong += record.runs[t].load() != 1;
        failures.fetch_add(wrong);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& pool : pools) pool->Stop();
  EXPECT_EQ(ThreadPool::SharedWorkers(), 0) << "the last pool's Stop ends the workers";
}

// One pool's job holds every common worker and its caller in tasks that wait
// for another pool's job to end: that job ends all the same, on its caller.
TEST(SharedThreadPool, AJobEndsWhileEveryWorkerIsBusyWithAnother) {
  if (Capacity() == 0) GTEST_SKIP() << "one core: no common worker to keep busy";
  ThreadPool busy(ThreadPool::Workers::kShared), other(ThreadPool::Workers::kShared);
  ASSERT_TRUE(busy.Start(Capacity() + 1));
  ASSERT_TRUE(other.Start(4));
  ASSERT_EQ(busy.size(), Capacity() + 1);
  std::atomic<int32_t> holding{0};
  std::atomic<bool> release{false};
  auto hold = [&](int32_t, int32_t) {
    holding.fetch_add(1);
    while (!release.load()) std::this_thread::yield();
  };
  std::thread holder([&] { busy.Run(busy.size(), hold); });
  while (holding.load() < busy.size()) std::this_thread::yield();
  JobRecord record(50, other.size());
  auto task = [&](int32_t t, int32_t thread) { record.Task(t, thread); };
  other.Run(50, task);
  EXPECT_EQ(record.highest.load(), 0) << "every worker was busy: the caller ran all";
  for (int32_t t = 0; t < 50; ++t) EXPECT_EQ(record.runs[t].load(), 1) << "task " << t;
  release = true;
  holder.join();
  EXPECT_EQ(holding.load(), busy.size());
  busy.Stop();
  other.Stop();
}

// Requests add up to the cores and no further; a pool asked for more than the
// cores runs on them all; Stop and Start again bring the workers back; a pool
// asked for one thread, or stopped, runs its tasks on the caller.
TEST(SharedThreadPool, WorkersFollowTheRequestsWithinTheCoresAndStartAgain) {
  const int32_t capacity = Capacity();
  ASSERT_EQ(ThreadPool::SharedWorkers(), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ThreadPool a(ThreadPool::Workers::kShared), b(ThreadPool::Workers::kShared),
        c(ThreadPool::Workers::kShared), one(ThreadPool::Workers::kShared);
    EXPECT_TRUE(one.Start(1));
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(ThreadPool::SharedWorkers(), 0) << "one thread asks for no worker";
    EXPECT_EQ(a.Start(3), capacity > 0);
    EXPECT_EQ(a.size(), SizeWith(3, capacity));
    EXPECT_EQ(ThreadPool::SharedWorkers(), std::min(2, capacity));
    b.Start(4);
    EXPECT_EQ(ThreadPool::SharedWorkers(), std::min(5, capacity)) << "two requests add up";
    c.Start(1000);
    EXPECT_EQ(c.size(), capacity + 1) << "never more threads than cores";
    EXPECT_EQ(ThreadPool::SharedWorkers(), capacity);
    EXPECT_EQ(a.size(), SizeWith(3, capacity)) << "a pool's size stays as it was given";
    for (ThreadPool* pool : {&a, &b, &c, &one}) {
      JobRecord record(40, pool->size());
      auto task = [&](int32_t t, int32_t thread) { record.Task(t, thread); };
      pool->Run(40, task);
      EXPECT_EQ(record.outOfRange.load() + record.sharedIndex.load(), 0);
      for (int32_t t = 0; t < 40; ++t) EXPECT_EQ(record.runs[t].load(), 1);
      if (pool == &one) {
        EXPECT_EQ(record.highest.load(), 0);
      }
    }
    c.Stop();
    EXPECT_EQ(c.size(), 1);
    EXPECT_EQ(ThreadPool::SharedWorkers(), capacity) << "workers stay while pools hold them";
    int32_t onCaller = 0;
    auto task = [&](int32_t, int32_t thread) { onCaller += thread == 0; };
    c.Run(5, task);
    EXPECT_EQ(onCaller, 5) << "a stopped pool runs the tasks on the caller";
    a.Stop();
    b.Start(1);
    EXPECT_EQ(ThreadPool::SharedWorkers(), 0) << "the last request gone, the workers end";
  }
}

// Fewer common workers than asked, as under a process limit: each pool runs
// on what there is, and asking again for the same threads starts none, even
// once the system would allow them; another count is a new request.
TEST(SharedThreadPool, RunsOnTheWorkersTheSystemGaveAndKeepsThem) {
  struct Case {
    int32_t asked, limit;
  };
  for (const Case c : {Case{8, 3}, Case{8, 0}, Case{4, 3}, Case{16, 1}, Case{3, 5}}) {
    SCOPED_TRACE(std::to_string(c.asked) + " threads asked, " + std::to_string(c.limit) +
                 " workers allowed");
    const int32_t given = std::min({c.limit, c.asked - 1, Capacity()});
    ThreadPool pool(ThreadPool::Workers::kShared);
    pool.SetWorkerStartLimitForTesting(c.limit);
    EXPECT_EQ(pool.Start(c.asked), given > 0);
    ASSERT_EQ(pool.size(), given + 1);
    EXPECT_EQ(ThreadPool::SharedWorkers(), given);
    pool.SetWorkerStartLimitForTesting(-1);
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(pool.Start(c.asked), given > 0);
      EXPECT_EQ(pool.size(), given + 1);
      EXPECT_EQ(ThreadPool::SharedWorkers(), given) << "asked again for workers refused";
      JobRecord record(100, pool.size());
      auto task = [&](int32_t t, int32_t thread) { record.Task(t, thread); };
      pool.Run(100, task);
      EXPECT_EQ(record.outOfRange.load() + record.sharedIndex.load(), 0);
      for (int32_t t = 0; t < 100; ++t) EXPECT_EQ(record.runs[t].load(), 1) << "task " << t;
    }
    EXPECT_EQ(pool.Start(c.asked + 1), Capacity() > 0);
    EXPECT_EQ(pool.size(), SizeWith(c.asked + 1, Capacity()));
    pool.Stop();
    EXPECT_EQ(ThreadPool::SharedWorkers(), 0);
  }
}

// A job of more tasks than one hand-out holds, and jobs posted while the
// workers spin, sleep or wake late, each run every task once with their own
// function.
TEST(SharedThreadPool, LongJobsAndJobsBackToBackRunTheirOwnTasksOnce) {
  ThreadPool pool(ThreadPool::Workers::kShared);
  pool.Start(6);
  std::atomic<int32_t> current{-1};
  for (int32_t j = 0; j < 400; ++j) {
    const int32_t tasks = 1 + (j * 7) % 23;
    std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
    std::atomic<int> foreign{0};
    current = j;
    auto task = [&, j](int32_t t, int32_t) {
      if (current.load() != j || t >= tasks) foreign.fetch_add(1);
      runs[static_cast<size_t>(t)].fetch_add(1);
    };
    pool.Run(tasks, task);
    ASSERT_EQ(foreign.load(), 0) << "job " << j;
    for (int32_t t = 0; t < tasks; ++t) ASSERT_EQ(runs[t].load(), 1) << "job " << j;
    if (j % 50 == 0) {
      // Long enough that the workers go from spinning to sleep.
      volatile uint64_t spin = 0;
      for (int i = 0; i < 2000000; ++i) spin = spin + static_cast<uint64_t>(i);
    }
  }
  constexpr int32_t kMany = 0x7FFF * 2 + 5;
  std::vector<std::atomic<uint8_t>> runs(kMany);
  auto many = [&](int32_t t, int32_t) { runs[static_cast<size_t>(t)].fetch_add(1); };
  pool.Run(kMany, many);
  int32_t wrong = 0;
  for (int32_t t = 0; t < kMany; ++t) wrong += runs[t].load() != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
