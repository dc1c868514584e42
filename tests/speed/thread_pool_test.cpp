// SPDX-License-Identifier: BSD-2-Clause
// An instance's threads and its dispatch: every task runs once on a thread
// of the pool, the module's pool lives from the first large frame to
// FilterExit, and a forced instruction-set level never exceeds the CPU's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "tests/speed/speed_scope.h"
#include "tests/support/demo_frame.h"

using namespace quorvel;

namespace {

TEST(ThreadPool, RunsEveryTaskExactlyOnceOnAThreadOfThePool) {
  ThreadPool pool;
  for (int32_t size : {1, 2, 5, 16}) {
    ASSERT_TRUE(pool.Start(size) || size == 1);
    EXPECT_EQ(pool.size(), size);
    for (int32_t tasks : {0, 1, 2, 7, 100, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
      std::atomic<bool> threadInRange{true};
      auto task = [&](int32_t t, int32_t thread) {
        runs[static_cast<size_t>(t)].fetch_add(1);
        if (thread < 0 || thread >= size) threadInRange = false;
      };
      pool.Run(tasks, task);
      for (int32_t t = 0; t < tasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
      EXPECT_TRUE(threadInRange.load());
    }
  }
  pool.Stop();
  EXPECT_EQ(pool.size(), 1);
  int ran = 0;
  auto task = [&](int32_t, int32_t thread) { ran += thread == 0; };
  pool.Run(3, task);
  EXPECT_EQ(ran, 3) << "a stopped pool runs the tasks on the caller";
}

// Jobs one after another, some while the workers still spin from the last,
// some after they have gone to sleep, of sizes that leave workers without a
// task: each task runs once and with its own job's function and context, so
// a worker that wakes late never takes a task of a job that is over. A job of
// more tasks than one hand-out holds still runs each once.
TEST(ThreadPool, EachJobRunsItsOwnTasksOnceWhileWorkersSpinSleepAndWakeLate) {
  ThreadPool pool;
  ASSERT_TRUE(pool.Start(6));
  struct Job {
    int32_t id;
    std::vector<std::atomic<int>> runs;
    std::atomic<int> foreign{0};
    explicit Job(int32_t i, int32_t tasks) : id(i), runs(static_cast<size_t>(tasks)) {}
  };
  for (int32_t j = 0; j < 600; ++j) {
    const int32_t tasks = 1 + (j * 7) % 23;
    Job job(j, tasks);
    auto task = [&job, j](int32_t t, int32_t) {
      if (job.id != j || t >= static_cast<int32_t>(job.runs.size())) job.foreign.fetch_add(1);
      job.runs[static_cast<size_t>(t)].fetch_add(1);
    };
    pool.Run(tasks, task);
    ASSERT_EQ(job.foreign.load(), 0) << "job " << j;
    for (int32_t t = 0; t < tasks; ++t) ASSERT_EQ(job.runs[t].load(), 1) << "job " << j;
    if (j % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  constexpr int32_t kMany = 0xFFFF * 2 + 5;
  std::vector<std::atomic<uint8_t>> runs(kMany);
  auto many = [&](int32_t t, int32_t) { runs[static_cast<size_t>(t)].fetch_add(1); };
  pool.Run(kMany, many);
  int32_t wrong = 0;
  for (int32_t t = 0; t < kMany; ++t) wrong += runs[t].load() != 1;
  EXPECT_EQ(wrong, 0);
}

// A number for each thread that runs a task, never given to another thread:
// a worker stopped and started again gets a new one.
uint64_t ThreadToken() {
  static std::atomic<uint64_t> next{1};
  thread_local const uint64_t token = next.fetch_add(1);
  return token;
}

// The workers' tokens of one round of tasks that keep every thread of the
// pool busy until all have taken one.
std::set<uint64_t> WorkerTokens(ThreadPool& pool) {
  const int32_t threads = pool.size();
  std::vector<uint64_t> tokens(static_cast<size_t>(threads));
  std::atomic<int32_t> arrived{0};
  auto task = [&](int32_t, int32_t thread) {
    tokens[static_cast<size_t>(thread)] = ThreadToken();
    arrived.fetch_add(1);
    while (arrived.load() < threads) std::this_thread::yield();
  };
  pool.Run(threads, task);
  return std::set<uint64_t>(tokens.begin() + 1, tokens.end());
}

// Fewer workers than asked, as under a process limit: the pool runs on what
// it got, every task still once, and keeps those workers from frame to frame
// instead of stopping and starting them each time it is asked again.
TEST(ThreadPool, RunsOnTheWorkersTheSystemGaveAndKeepsThem) {
  struct Case {
    int32_t asked, limit, size;
  };
  for (const Case c : {Case{8, 3, 4}, Case{8, 0, 1}, Case{4, 3, 4}, Case{16, 1, 2}}) {
    SCOPED_TRACE(std::to_string(c.asked) + " threads asked, " + std::to_string(c.limit) +
                 " workers allowed");
    ThreadPool pool;
    pool.SetWorkerStartLimitForTesting(c.limit);
    EXPECT_EQ(pool.Start(c.asked), c.size > 1);
    ASSERT_EQ(pool.size(), c.size);
    const std::set<uint64_t> first = WorkerTokens(pool);
    EXPECT_EQ(first.size(), static_cast<size_t>(c.size - 1));
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(pool.Start(c.asked), c.size > 1);
      EXPECT_EQ(pool.size(), c.size);
      EXPECT_EQ(WorkerTokens(pool), first) << "the workers were started again";
      std::vector<std::atomic<int>> runs(100);
      auto task = [&](int32_t t, int32_t) { runs[static_cast<size_t>(t)].fetch_add(1); };
      pool.Run(100, task);
      for (int32_t t = 0; t < 100; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
    }
    // Another count is a new request; with the limit lifted it is met.
    pool.SetWorkerStartLimitForTesting(-1);
    EXPECT_TRUE(pool.Start(c.asked + 1));
    EXPECT_EQ(pool.size(), c.asked + 1);
    pool.Stop();
    EXPECT_EQ(pool.size(), 1);
  }
}

// The module's pool with fewer workers than the threads asked for, down to
// none: frames of changing sizes, the interlace stage on, come out as the
// reference stages give them, on the workers the pool got.
TEST(ThreadPool, TheModuleFiltersOnTheWorkersItGot) {
  const int32_t sizes[][2] = {{64, 48}, {320, 240}, {64, 48}, {640, 360}, {320, 240}};
  devhost::Settings settings = devhost::DefaultSettings();
  ASSERT_FALSE(devhost::ApplySettingOptions(settings, "--interlace=1 --blur-mode2=1"));
  auto run = [&] {
    devhost::DevHost host;
    host.SetSettings(settings);
    host.Start();
    std::vector<devhost::Image> out;
    for (int f = 0; f < 5; ++f)
      out.push_back(host.RunFrame(quorvel::GenerateDemoFrame(f, sizes[f][0], sizes[f][1])));
    host.Exit();
    return out;
  };
  const std::vector<devhost::Image> expected = [&] {
    qvspeed::SpeedScope reference;
    return run();
  }();
  for (int32_t limit : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(limit) + " workers allowed of 7");
    qvspeed::SpeedScope scope(DetectCpuLevel(), 8);
    ThreadPool& pool = ModuleInstance().pool;
    pool.SetWorkerStartLimitForTesting(limit);
    const std::vector<devhost::Image> out = run();
    pool.SetWorkerStartLimitForTesting(-1);
    for (size_t f = 0; f < out.size(); ++f) EXPECT_TRUE(out[f] == expected[f]) << "frame " << f;
  }
}

TEST(ThreadPool, StartsWithTheFirstLargeFrameAndStopsWithFilterExit) {
  qvspeed::SpeedScope scope(DetectCpuLevel(), 4);
  const ThreadPool& pool = ModuleInstance().pool;
  ModuleInstance().pool.Stop();
  devhost::DevHost host;
  host.Start();
  EXPECT_EQ(pool.size(), 1) << "FilterInit starts no thread";
  host.RunFrame(devhost::Image(16, 16, YcPixel{500, 0, 0}));
  EXPECT_EQ(pool.size(), 1) << "a small frame runs on the host's thread";
  host.RunFrame(devhost::Image(320, 240, YcPixel{500, 0, 0}));
  EXPECT_EQ(pool.size(), 4);
  host.Exit();
  EXPECT_EQ(pool.size(), 1);
}

TEST(CpuLevels, NamesReadBackAndForcedLevelsStayWithinTheCpu) {
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
    EXPECT_EQ(ParseCpuLevel(CpuLevelName(level)), level);
  EXPECT_EQ(ParseCpuLevel("avx"), std::nullopt);
  EXPECT_EQ(ParseCpuLevel(""), std::nullopt);

  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
    qvspeed::SpeedScope scope(level, 1);
    const CpuLevel active = ActiveCpuLevel(ModuleInstance().options);
    EXPECT_EQ(active, level < DetectCpuLevel() ? level : DetectCpuLevel());
    EXPECT_LE(ModuleInstance().kernels->level, active);
  }
  EXPECT_EQ(KernelTableForLevel(CpuLevel::kScalar).level, CpuLevel::kScalar);
}

TEST(CpuLevels, ThreadCountZeroMeansEveryCore) {
  SetThreadCountForHost(3);
  EXPECT_EQ(ActiveThreadCount(ModuleInstance().options), 3);
  const int32_t everyCore = [] {
    SetThreadCountForHost(0);
    return ActiveThreadCount(ModuleInstance().options);
  }();
  SetThreadCountForHost(-2);
  EXPECT_EQ(ActiveThreadCount(ModuleInstance().options), everyCore)
      << "a negative count is all cores";
  SetThreadCountForHost(0);
}

}  // namespace
