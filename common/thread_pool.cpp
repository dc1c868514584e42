// SPDX-License-Identifier: BSD-2-Clause
#include "common/thread_pool.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define QV_PAUSE() _mm_pause()
#else
#define QV_PAUSE() ((void)0)
#endif

namespace quorvel {

namespace {

// The gap between the stages of one frame is short: a worker spins that long
// (some 10-20 us) before it sleeps, so that it is awake for the next stage.
// Longer spins cost more CPU than the wake-ups they save: a worker left
// without a task spins after every stage. Between frames it sleeps.
constexpr int kSpinRounds = 500;

}  // namespace

struct ThreadPool::State {
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  std::atomic<uint32_t> generation{0};
  bool stopping = false;  // guarded by mutex

  // The current job; written before generation is advanced.
  ParallelTask task = nullptr;
  void* context = nullptr;
  int32_t taskCount = 0;
  std::atomic<int32_t> nextTask{0};
  std::atomic<int32_t> busyWorkers{0};
};

namespace {

using Pool = ThreadPool::State;

void RunTasks(Pool& pool, int32_t thread) {
  for (;;) {
    const int32_t t = pool.nextTask.fetch_add(1, std::memory_order_relaxed);
    if (t >= pool.taskCount) return;
    pool.task(pool.context, t, thread);
  }
}

// `seen` is the generation at the worker's creation: a worker that starts
// late must still take part in the jobs posted since.
void WorkerLoop(Pool* pool, int32_t thread, uint32_t seen) {
  for (;;) {
    for (int i = 0; i < kSpinRounds && pool->generation.load(std::memory_order_acquire) == seen;
         ++i)
      QV_PAUSE();
    if (pool->generation.load(std::memory_order_acquire) == seen) {
      std::unique_lock<std::mutex> lock(pool->mutex);
      pool->wake.wait(lock, [&] {
        return pool->stopping || pool->generation.load(std::memory_order_acquire) != seen;
      });
      if (pool->stopping) return;
    }
    seen = pool->generation.load(std::memory_order_acquire);
    RunTasks(*pool, thread);
    if (pool->busyWorkers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(pool->mutex);
      pool->finished.notify_one();
    }
  }
}

}  // namespace

ThreadPool::~ThreadPool() {
  Stop();
  delete state_;
}

bool ThreadPool::Start(int32_t threads) {
  if (threads < 1) threads = 1;
  if (size() == threads) {
    asked_ = threads;
    return true;
  }
  if (threads == asked_) return size() > 1;
  Stop();
  asked_ = threads;
  if (threads == 1) return true;
  try {
    if (!state_) state_ = new State;
    state_->stopping = false;
    state_->workers.reserve(static_cast<size_t>(threads - 1));
    const uint32_t generation = state_->generation.load(std::memory_order_relaxed);
    for (int32_t i = 1; i < threads; ++i) {
      if (workerLimit_ >= 0 && static_cast<int32_t>(state_->workers.size()) >= workerLimit_)
        throw std::system_error(EAGAIN, std::generic_category(), "worker start limit");
      state_->workers.emplace_back(WorkerLoop, state_, i, generation);
    }
  } catch (...) {
    // Whatever could be started serves; with none the caller runs alone.
  }
  return size() > 1;
}

void ThreadPool::SetWorkerStartLimitForTesting(int32_t workers) {
  workerLimit_ = workers;
}

void ThreadPool::Stop() {
  asked_ = 1;
  if (!state_ || state_->workers.empty()) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
  state_->workers.clear();
}

int32_t ThreadPool::size() const {
  return state_ ? static_cast<int32_t>(state_->workers.size()) + 1 : 1;
}

void ThreadPool::Run(int32_t taskCount, ParallelTask task, void* context) {
  if (taskCount <= 0) return;
  if (!state_ || state_->workers.empty() || taskCount == 1) {
    for (int32_t t = 0; t < taskCount; ++t) task(context, t, 0);
    return;
  }
  Pool& pool = *state_;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.task = task;
    pool.context = context;
    pool.taskCount = taskCount;
    pool.nextTask.store(0, std::memory_order_relaxed);
    pool.busyWorkers.store(static_cast<int32_t>(pool.workers.size()), std::memory_order_relaxed);
    pool.generation.fetch_add(1, std::memory_order_acq_rel);
  }
  pool.wake.notify_all();
  RunTasks(pool, 0);
  for (int i = 0; i < kSpinRounds && pool.busyWorkers.load(std::memory_order_acquire) != 0; ++i)
    QV_PAUSE();
  if (pool.busyWorkers.load(std::memory_order_acquire) != 0) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.busyWorkers.load(std::memory_order_acquire) == 0; });
  }
}

}  // namespace quorvel
