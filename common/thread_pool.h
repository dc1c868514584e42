// SPDX-License-Identifier: BSD-2-Clause
// The threads a filter instance runs its frames on. Frames run their stages
// as sets of tasks, the calling thread taking part. A pool either owns its
// workers (the Windows module's one instance: started by its first frame
// that is worth splitting, stopped with it) or draws on the workers that all
// shared pools of this copy of the library have in common (the library's
// contexts), so that however many contexts a host opens, their threads stay
// within the cores.
#pragma once

#include <cstdint>

namespace quorvel {

// `thread` is 0 on the calling thread and 1 .. size() - 1 on the workers; a
// task may use per-thread scratch by that index. Two tasks of one job that
// run at once never have the same index.
using ParallelTask = void (*)(void* context, int32_t task, int32_t thread);

class ThreadPool {
 public:
  enum class Workers {
    kOwn,     // threads of the pool's own
    kShared,  // the copy's common workers: at most one per core besides one
  };

  ThreadPool() = default;  // owns its workers
  explicit ThreadPool(Workers workers) : shared_(workers == Workers::kShared) {}
  ~ThreadPool();  // stops the workers (a shared pool: gives them back)
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Makes the pool run on `threads` threads in all (the caller included);
  // false when no worker could be started, and the pool then runs everything
  // on the caller. Keeps a pool that already has that size, and a pool that
  // was asked for `threads` and got fewer: the system refused the others,
  // and asking it again on every frame would only stop and start the ones
  // it gave. A shared pool has at most as many threads as there are cores,
  // and starts common workers while the shared pools' requests together
  // exceed those already running. Never throws.
  bool Start(int32_t threads);
  // Stops the workers; a shared pool gives up its share, and the common
  // workers stop with the last shared pool that had any.
  void Stop();
  int32_t size() const;  // 1 when stopped

  // Test seam: from now on a worker start fails, as when the system refuses
  // a thread, once the pool holds `workers` workers (besides the caller); a
  // shared pool's starts fail once the common workers number `workers`.
  // -1: no limit.
  void SetWorkerStartLimitForTesting(int32_t workers);

  // The common workers running now, in this copy of the library.
  static int32_t SharedWorkers();

  // Runs tasks 0 .. taskCount - 1, each once, and returns when all are done.
  // Which thread runs which task is left to chance, so a task's result must
  // not depend on its thread. One caller at a time; pools of their own, or
  // shared ones, may run jobs on different threads at once, and a shared
  // pool's job never waits for a worker that is busy with another's: the
  // caller runs whatever tasks no worker takes.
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

  struct State;  // a pool's own workers and its current job

 private:
  void RunShared(int32_t taskCount, ParallelTask task, void* context);

  State* state_ = nullptr;  // made by the first Start that starts workers
  int32_t asked_ = 1;       // the threads the last Start asked for
  int32_t workerLimit_ = -1;
  bool shared_ = false;
  int32_t sharedSize_ = 1;  // a shared pool's size
  int32_t claimed_ = 0;     // the workers a shared pool asked the common set for
};

}  // namespace quorvel
