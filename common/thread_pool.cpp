// SPDX-License-Identifier: BSD-2-Clause
#include "common/thread_pool.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define QV_PAUSE() _mm_pause()
#else
#define QV_PAUSE() ((void)0)
#endif

namespace quorvel {

namespace {

// The gap between the stages of one frame is short: a thread spins that long
// (some 10-20 us) before it sleeps, so that it is awake for the next stage.
// Longer spins cost more CPU than the wake-ups they save: a worker left
// without a task spins after every stage. Between frames it sleeps.
constexpr int kSpinRounds = 500;

// A lock and a condition to sleep on. On Windows the system's own slim lock
// and condition variable (Vista and later): the threads library's mutexes
// and conditions are built on kernel semaphores and events, every wait and
// wake a trip into the kernel, and under Wine a round trip to its server,
// which serves all threads of the machine's Windows programs one at a time.
#if defined(_WIN32)
class Gate {
 public:
  void Lock() { AcquireSRWLockExclusive(&lock_); }
  void Unlock() { ReleaseSRWLockExclusive(&lock_); }
  // With the lock held; it is held again on return.
  void Wait() { SleepConditionVariableSRW(&condition_, &lock_, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&condition_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};
#else
class Gate {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }
  void WakeAll() { condition_.notify_all(); }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
};
#endif

class GateLock {
 public:
  explicit GateLock(Gate& gate) : gate_(gate) { gate_.Lock(); }
  ~GateLock() { gate_.Unlock(); }
  GateLock(const GateLock&) = delete;
  GateLock& operator=(const GateLock&) = delete;

 private:
  Gate& gate_;
};

// The job word: the job's number in its high 32 bits, the tasks it has in
// bits 16-31 and the next task to hand out in bits 0-15. A thread takes a
// task by moving the word from one value to the next, so a task is taken
// only from the job the word still names, and a late worker can never take
// one of a job that is over: its task count travels with the number.
constexpr int32_t kTasksPerJob = 0xFFFF;

constexpr uint64_t JobWord(uint32_t job, int32_t tasks) {
  return static_cast<uint64_t>(job) << 32 | static_cast<uint64_t>(tasks) << 16;
}
constexpr uint32_t JobOf(uint64_t word) {
  return static_cast<uint32_t>(word >> 32);
}
constexpr int32_t TasksOf(uint64_t word) {
  return static_cast<int32_t>(word >> 16 & 0xFFFF);
}
constexpr int32_t NextOf(uint64_t word) {
  return static_cast<int32_t>(word & 0xFFFF);
}

}  // namespace

// A job is over when all its tasks are done, not when every worker has seen
// it: a worker that is slow to wake (its core busy with another program, or
// its wake-up slow) neither holds up the frame nor runs a task the others
// have taken. Every task done counts; the thread that does the last one
// wakes the caller if it sleeps.
struct ThreadPool::State {
  std::vector<std::thread> workers;
  std::atomic<uint64_t> word{0};

  // The current job's function and first task; written before the word names
  // the job, read only by a thread that has taken one of its tasks (so the
  // job is not over and the caller has not moved on).
  ParallelTask task = nullptr;
  void* context = nullptr;
  int32_t base = 0;
  std::atomic<int32_t> done{0};

  // Workers and the caller sleep apart, so that the end of a job wakes the
  // caller alone and a new job the workers alone.
  Gate workersGate;
  std::atomic<int32_t> sleepers{0};  // workers asleep, or about to be
  bool stopping = false;             // guarded by workersGate
  Gate callerGate;
  std::atomic<bool> callerAsleep{false};
};

namespace {

using Pool = ThreadPool::State;

// Takes and runs tasks of the job the word names until none is left.
void RunTasks(Pool& pool, int32_t thread) {
  uint64_t word = pool.word.load(std::memory_order_acquire);
  for (;;) {
    const int32_t next = NextOf(word);
    const int32_t tasks = TasksOf(word);
    if (next >= tasks) return;
    if (!pool.word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      continue;
    pool.task(pool.context, pool.base + next, thread);
    // The last task done: the caller may be asleep.
    if (pool.done.fetch_add(1, std::memory_order_seq_cst) + 1 == tasks &&
        pool.callerAsleep.load(std::memory_order_seq_cst)) {
      GateLock lock(pool.callerGate);
      pool.callerGate.WakeAll();
    }
    word = pool.word.load(std::memory_order_acquire);
  }
}

// `seen` is the job number at the worker's creation: a worker that starts
// late still takes part in the jobs posted since.
void WorkerLoop(Pool* pool, int32_t thread, uint32_t seen) {
  for (;;) {
    uint64_t word = pool->word.load(std::memory_order_acquire);
    for (int i = 0; i < kSpinRounds && JobOf(word) == seen; ++i) {
      QV_PAUSE();
      word = pool->word.load(std::memory_order_acquire);
    }
    if (JobOf(word) == seen) {
      GateLock lock(pool->workersGate);
      pool->sleepers.fetch_add(1, std::memory_order_seq_cst);
      for (;;) {
        word = pool->word.load(std::memory_order_seq_cst);
        if (pool->stopping || JobOf(word) != seen) break;
        pool->workersGate.Wait();
      }
      pool->sleepers.fetch_sub(1, std::memory_order_relaxed);
      if (pool->stopping) return;
    }
    seen = JobOf(word);
    RunTasks(*pool, thread);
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
    const uint32_t job = JobOf(state_->word.load(std::memory_order_relaxed));
    for (int32_t i = 1; i < threads; ++i) {
      if (workerLimit_ >= 0 && static_cast<int32_t>(state_->workers.size()) >= workerLimit_)
        throw std::system_error(EAGAIN, std::generic_category(), "worker start limit");
      state_->workers.emplace_back(WorkerLoop, state_, i, job);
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
    GateLock lock(state_->workersGate);
    state_->stopping = true;
    state_->workersGate.WakeAll();
  }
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
  for (int32_t base = 0; base < taskCount; base += kTasksPerJob) {
    const int32_t tasks = taskCount - base < kTasksPerJob ? taskCount - base : kTasksPerJob;
    pool.task = task;
    pool.context = context;
    pool.base = base;
    pool.done.store(0, std::memory_order_relaxed);
    const uint32_t job = JobOf(pool.word.load(std::memory_order_relaxed)) + 1;
    pool.word.store(JobWord(job, tasks), std::memory_order_seq_cst);
    // Workers that are still spinning see the word without a wake-up.
    if (pool.sleepers.load(std::memory_order_seq_cst) > 0) {
      GateLock lock(pool.workersGate);
      pool.workersGate.WakeAll();
    }
    RunTasks(pool, 0);
    for (int i = 0; i < kSpinRounds && pool.done.load(std::memory_order_acquire) != tasks; ++i)
      QV_PAUSE();
    if (pool.done.load(std::memory_order_acquire) != tasks) {
      GateLock lock(pool.callerGate);
      pool.callerAsleep.store(true, std::memory_order_seq_cst);
      while (pool.done.load(std::memory_order_seq_cst) != tasks) pool.callerGate.Wait();
      pool.callerAsleep.store(false, std::memory_order_relaxed);
    }
  }
}

}  // namespace quorvel
