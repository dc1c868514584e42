// SPDX-License-Identifier: BSD-2-Clause
#include "common/thread_pool.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>

#include <condition_variable>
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
  void WakeOne() { WakeConditionVariable(&condition_); }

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
  void WakeOne() { condition_.notify_one(); }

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

// The common workers of a copy of the library. Any number of shared pools
// post jobs at once, each in a slot of its own for as long as its Run lasts;
// a worker takes tasks of whichever job still has some, up to the number of
// threads that job's pool may use. The caller of a job always runs its
// tasks too, so a job needs no worker to finish: with every worker busy
// elsewhere, or no slot free, the caller does all of it alone.
namespace {

// A slot's word: the job's number in bits 36-63, the helpers that have
// joined it in bits 30-35, its tasks in bits 15-29 and the next task to hand
// out in bits 0-14. A helper joins, and takes a task, by moving the word on,
// so it gets an index of its own and takes only tasks of the job the word
// still names, never one of a job that is over.
constexpr int32_t kSlots = 64;
constexpr int32_t kTasksPerSlotJob = 0x7FFF;
constexpr int32_t kMostHelpers = 63;
constexpr int kHelperShift = 30, kTaskShift = 15, kNumberShift = 36;
constexpr uint64_t kHelper = uint64_t{1} << kHelperShift;
constexpr uint32_t kNumberMask = (uint32_t{1} << 28) - 1;

constexpr uint64_t SlotWord(uint32_t job, int32_t tasks) {
  return static_cast<uint64_t>(job & kNumberMask) << kNumberShift | static_cast<uint64_t>(tasks)
                                                                        << kTaskShift;
}
constexpr uint32_t SlotJob(uint64_t word) {
  return static_cast<uint32_t>(word >> kNumberShift);
}
constexpr int32_t SlotHelpers(uint64_t word) {
  return static_cast<int32_t>(word >> kHelperShift & 63);
}
constexpr int32_t SlotTasks(uint64_t word) {
  return static_cast<int32_t>(word >> kTaskShift & 0x7FFF);
}
constexpr int32_t SlotNext(uint64_t word) {
  return static_cast<int32_t>(word & 0x7FFF);
}

struct alignas(64) Slot {
  std::atomic<uint64_t> word{0};
  // Written before the word names the job; the helper limit may be read
  // before joining (a join of a job that is over fails), the rest only by a
  // thread that has taken one of the job's tasks.
  std::atomic<int32_t> helpers{0};
  // A job that may take every worker gives each its own number as its index,
  // the same from job to job, so that it finds its scratch in its cache;
  // otherwise helpers are numbered as they join.
  std::atomic<bool> byWorker{false};
  ParallelTask task = nullptr;
  void* context = nullptr;
  int32_t base = 0;
  std::atomic<int32_t> done{0};
  Gate callerGate;
  std::atomic<bool> callerAsleep{false};
};

struct Crew {
  // Starting and stopping workers, one at a time.
  std::mutex startLock;
  std::vector<std::thread> workers;
  int32_t wanted = 0;     // the workers the shared pools ask for together
  int32_t users = 0;      // shared pools that asked for any
  bool finished = false;  // the library is going away: no more workers
  const int32_t capacity = [] {
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return cores > 1 ? cores - 1 : 0;
  }();

  std::atomic<uint64_t> owned{0};  // slots held by a caller
  std::atomic<uint64_t> open{0};   // slots whose job has tasks to hand out
  std::atomic<uint32_t> posts{0};  // jobs posted so far
  std::atomic<bool> stopping{false};
  Gate workersGate;
  std::atomic<int32_t> sleepers{0};  // workers asleep, or about to be
  std::atomic<int32_t> running{0};   // workers.size(), for the callers
  Slot slots[kSlots];
  std::vector<std::thread> forgotten;  // in a forked child: the parent's workers

  // A shared pool's request moves from `from` workers to `to`; returns the
  // workers running.
  int32_t Change(int32_t from, int32_t to, int32_t limit);
  void StopWorkers();  // with startLock held
  void Finish();       // for good
};

// Takes and runs tasks of job `job` in `slot` until none is left.
void RunSlotTasks(Slot& slot, uint32_t job, int32_t thread) {
  uint64_t word = slot.word.load(std::memory_order_acquire);
  for (;;) {
    const int32_t next = SlotNext(word);
    const int32_t tasks = SlotTasks(word);
    if (SlotJob(word) != job || next >= tasks) return;
    if (!slot.word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      continue;
    slot.task(slot.context, slot.base + next, thread);
    if (slot.done.fetch_add(1, std::memory_order_seq_cst) + 1 == tasks &&
        slot.callerAsleep.load(std::memory_order_seq_cst)) {
      GateLock lock(slot.callerGate);
      slot.callerGate.WakeAll();
    }
    word = slot.word.load(std::memory_order_acquire);
  }
}

// Joins one open job that takes another helper and runs its tasks; false
// when there is none. Workers start their search at slots of their own, so
// that several jobs at once get helpers alike.
bool HelpOnce(Crew& crew, uint32_t start, int32_t worker) {
  uint64_t open = crew.open.load(std::memory_order_acquire);
  const int shift = static_cast<int>(start % kSlots);
  open = shift ? (open >> shift | open << (kSlots - shift)) : open;
  while (open) {
    const int bit = __builtin_ctzll(open);
    open &= open - 1;
    Slot& slot = crew.slots[(bit + shift) % kSlots];
    uint64_t word = slot.word.load(std::memory_order_acquire);
    for (;;) {
      const int32_t most = slot.helpers.load(std::memory_order_relaxed);
      const bool byWorker = slot.byWorker.load(std::memory_order_relaxed);
      if (SlotNext(word) >= SlotTasks(word) || SlotHelpers(word) >= most ||
          (byWorker && worker >= most))
        break;
      if (slot.word.compare_exchange_weak(word, word + kHelper, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
        RunSlotTasks(slot, SlotJob(word), byWorker ? worker + 1 : SlotHelpers(word) + 1);
        return true;
      }
    }
  }
  return false;
}

void CrewWorker(Crew* crew, uint32_t id) {
  for (uint32_t round = id;; ++round) {
    if (crew->stopping.load(std::memory_order_acquire)) return;
    const uint32_t seen = crew->posts.load(std::memory_order_seq_cst);
    if (HelpOnce(*crew, round, static_cast<int32_t>(id))) continue;
    // Nothing to take: spin a while for the next job, then sleep.
    for (int i = 0; i < kSpinRounds && crew->posts.load(std::memory_order_acquire) == seen; ++i)
      QV_PAUSE();
    if (crew->posts.load(std::memory_order_acquire) != seen) continue;
    GateLock lock(crew->workersGate);
    crew->sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!crew->stopping.load(std::memory_order_relaxed) &&
           crew->posts.load(std::memory_order_seq_cst) == seen)
      crew->workersGate.Wait();
    crew->sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
}

int32_t Crew::Change(int32_t from, int32_t to, int32_t limit) {
  std::lock_guard<std::mutex> lock(startLock);
  users += (to > 0) - (from > 0);
  wanted += to - from;
  if (users == 0) {
    StopWorkers();
    return 0;
  }
  int32_t target = wanted < capacity ? wanted : capacity;
  if (finished) target = 0;
  try {
    while (static_cast<int32_t>(workers.size()) < target) {
      if (limit >= 0 && static_cast<int32_t>(workers.size()) >= limit)
        throw std::system_error(EAGAIN, std::generic_category(), "worker start limit");
      workers.emplace_back(CrewWorker, this, static_cast<uint32_t>(workers.size()));
      running.store(static_cast<int32_t>(workers.size()), std::memory_order_relaxed);
    }
  } catch (...) {
    // Whatever could be started serves.
  }
  return static_cast<int32_t>(workers.size());
}

void Crew::StopWorkers() {
  if (workers.empty()) return;
  {
    GateLock lock(workersGate);
    stopping.store(true, std::memory_order_seq_cst);
    workersGate.WakeAll();
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<std::thread>().swap(workers);
  running.store(0, std::memory_order_relaxed);
  stopping.store(false, std::memory_order_relaxed);
}

#if !defined(_WIN32)
void Crew::Finish() {
  std::lock_guard<std::mutex> lock(startLock);
  finished = true;
  StopWorkers();
}
#endif

// The workers must be gone before the library's code is: when a process
// exits, or a host unloads a plug-in that left a context open, this stops
// them after their current tasks (a caller still in a job finishes it
// alone). The crew itself is never destroyed, so such a caller never finds
// it gone. Not on Windows, where a module's destructors run under the
// loader's lock, which a thread that ends must take: there the last pool's
// Stop ends the workers.
#if !defined(_WIN32)
struct CrewEnd {
  Crew* crew;
  ~CrewEnd() { crew->Finish(); }
};
#endif

alignas(Crew) unsigned char crewStorage[sizeof(Crew)];

#if !defined(_WIN32)
// A child forked by a host has none of the parent's threads: it forgets the
// workers (joining them would wait for ever) and any lock or slot a thread
// of the parent held, and starts workers of its own when asked.
void ForgetWorkersInChild() {
  Crew* crew = std::launder(reinterpret_cast<Crew*>(crewStorage));
  // Kept as they are, never joined nor destroyed; `workers` is left empty.
  new (&crew->forgotten) std::vector<std::thread>(std::move(crew->workers));
  new (&crew->startLock) std::mutex;
  new (&crew->workersGate) Gate;
  for (Slot& slot : crew->slots) {
    new (&slot.callerGate) Gate;
    slot.callerAsleep.store(false, std::memory_order_relaxed);
  }
  crew->owned.store(0, std::memory_order_relaxed);
  crew->open.store(0, std::memory_order_relaxed);
  crew->sleepers.store(0, std::memory_order_relaxed);
  crew->running.store(0, std::memory_order_relaxed);
  crew->stopping.store(false, std::memory_order_relaxed);
}
#endif

Crew* MakeCrew() {
  Crew* crew = new (crewStorage) Crew;
#if !defined(_WIN32)
  pthread_atfork(nullptr, nullptr, ForgetWorkersInChild);
  // Made after the shared tables the first frames make, so ended before them.
  static CrewEnd end{crew};
#endif
  return crew;
}

Crew& TheCrew() {
  static Crew* const crew = MakeCrew();
  return *crew;
}

}  // namespace

ThreadPool::~ThreadPool() {
  Stop();
  delete state_;
}

bool ThreadPool::Start(int32_t threads) {
  if (threads < 1) threads = 1;
  if (shared_) {
    if (sharedSize_ == threads) {
      asked_ = threads;
      return true;
    }
    if (threads == asked_) return sharedSize_ > 1;
    if (threads == 1) {
      Stop();
      return true;
    }
    asked_ = threads;
    const int32_t workers = TheCrew().Change(claimed_, threads - 1, workerLimit_);
    claimed_ = threads - 1;
    sharedSize_ = workers + 1 < threads ? workers + 1 : threads;
    return sharedSize_ > 1;
  }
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
  if (shared_) {
    if (claimed_ > 0) TheCrew().Change(claimed_, 0, -1);
    claimed_ = 0;
    sharedSize_ = 1;
    return;
  }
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
  if (shared_) return sharedSize_;
  return state_ ? static_cast<int32_t>(state_->workers.size()) + 1 : 1;
}

void ThreadPool::Run(int32_t taskCount, ParallelTask task, void* context) {
  if (taskCount <= 0) return;
  if (shared_) {
    RunShared(taskCount, task, context);
    return;
  }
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

int32_t ThreadPool::SharedWorkers() {
  Crew& crew = TheCrew();
  std::lock_guard<std::mutex> lock(crew.startLock);
  return static_cast<int32_t>(crew.workers.size());
}

void ThreadPool::RunShared(int32_t taskCount, ParallelTask task, void* context) {
  if (sharedSize_ <= 1 || taskCount == 1) {
    for (int32_t t = 0; t < taskCount; ++t) task(context, t, 0);
    return;
  }
  Crew& crew = TheCrew();
  uint64_t owned = crew.owned.load(std::memory_order_relaxed);
  int32_t index;
  do {
    if (~owned == 0) {
      // Every slot taken: as many jobs as slots run already.
      for (int32_t t = 0; t < taskCount; ++t) task(context, t, 0);
      return;
    }
    index = __builtin_ctzll(~owned);
  } while (!crew.owned.compare_exchange_weak(owned, owned | uint64_t{1} << index,
                                             std::memory_order_acquire, std::memory_order_relaxed));
  const uint64_t bit = uint64_t{1} << index;
  Slot& slot = crew.slots[index];
  for (int32_t base = 0; base < taskCount; base += kTasksPerSlotJob) {
    const int32_t tasks = taskCount - base < kTasksPerSlotJob ? taskCount - base : kTasksPerSlotJob;
    int32_t helpers = sharedSize_ - 1 < tasks - 1 ? sharedSize_ - 1 : tasks - 1;
    if (helpers > kMostHelpers) helpers = kMostHelpers;
    slot.task = task;
    slot.context = context;
    slot.base = base;
    slot.helpers.store(helpers, std::memory_order_relaxed);
    slot.byWorker.store(helpers >= crew.running.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    slot.done.store(0, std::memory_order_relaxed);
    const uint32_t job = SlotJob(slot.word.load(std::memory_order_relaxed)) + 1;
    slot.word.store(SlotWord(job, tasks), std::memory_order_release);
    crew.open.fetch_or(bit, std::memory_order_seq_cst);
    crew.posts.fetch_add(1, std::memory_order_seq_cst);
    // Workers still spinning see the post without a wake-up; of the sleeping
    // ones, no more are woken than the job can take.
    const int32_t sleepers = crew.sleepers.load(std::memory_order_seq_cst);
    if (sleepers > 0) {
      GateLock lock(crew.workersGate);
      if (helpers >= sleepers) {
        crew.workersGate.WakeAll();
      } else {
        for (int32_t i = 0; i < helpers; ++i) crew.workersGate.WakeOne();
      }
    }
    RunSlotTasks(slot, job & kNumberMask, 0);
    crew.open.fetch_and(~bit, std::memory_order_relaxed);
    for (int i = 0; i < kSpinRounds && slot.done.load(std::memory_order_acquire) != tasks; ++i)
      QV_PAUSE();
    if (slot.done.load(std::memory_order_acquire) != tasks) {
      GateLock lock(slot.callerGate);
      slot.callerAsleep.store(true, std::memory_order_seq_cst);
      while (slot.done.load(std::memory_order_seq_cst) != tasks) slot.callerGate.Wait();
      slot.callerAsleep.store(false, std::memory_order_relaxed);
    }
  }
  crew.owned.fetch_and(~bit, std::memory_order_release);
}

}  // namespace quorvel
