// SPDX-License-Identifier: BSD-2-Clause
// An instance's worker threads. Started by the first frame that is worth
// splitting, stopped with the instance; frames run their stages as sets of
// tasks on them, the calling thread taking part. Each instance has its own
// pool, so instances running on different threads never share a job.
#pragma once

#include <cstdint>

namespace quorvel {

// `thread` is 0 on the calling thread and 1 .. size() - 1 on the workers; a
// task may use per-thread scratch by that index.
using ParallelTask = void (*)(void* context, int32_t task, int32_t thread);

class ThreadPool {
 public:
  ThreadPool() = default;
  ~ThreadPool();  // stops the workers
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Makes the pool run on `threads` threads in all (the caller included);
  // false when no worker could be started, and the pool then runs everything
  // on the caller. Keeps a pool that already has that size, and a pool that
  // was asked for `threads` and got fewer: the system refused the others,
  // and asking it again on every frame would only stop and start the ones
  // it gave. Never throws.
  bool Start(int32_t threads);
  void Stop();
  int32_t size() const;  // 1 when stopped

  // Test seam: from now on a worker start fails, as when the system refuses
  // a thread, once the pool holds `workers` workers (besides the caller).
  // -1: no limit.
  void SetWorkerStartLimitForTesting(int32_t workers);

  // Runs tasks 0 .. taskCount - 1, each once, and returns when all are done.
  // Which thread runs which task is left to chance, so a task's result must
  // not depend on its thread. One caller at a time.
  void Run(int32_t taskCount, ParallelTask task, void* context);

  // The same with a callable, for call sites that capture their state.
  template <typename Fn>
  void Run(int32_t taskCount, Fn& fn) {
    Run(
        taskCount,
        [](void* context, int32_t task, int32_t thread) {
          (*static_cast<Fn*>(context))(task, thread);
        },
        &fn);
  }

  struct State;  // the workers and the current job

 private:
  State* state_ = nullptr;  // made by the first Start that starts workers
  int32_t asked_ = 1;       // the threads the last Start asked for
  int32_t workerLimit_ = -1;
};

}  // namespace quorvel
