// The module's worker threads. Started by the first frame that is worth
// splitting, stopped by FilterExit; frames run their stages as sets of tasks
// on them, the host's thread taking part.
#pragma once

#include <cstdint>

// `thread` is 0 on the calling thread and 1 .. ThreadPoolSize() - 1 on the
// workers; a task may use per-thread scratch by that index.
using ParallelTask = void (*)(void* context, int32_t task, int32_t thread);

// Makes the pool run on `threads` threads in all (the caller included);
// false when no worker could be started, and the pool then runs everything
// on the caller. Keeps a pool that already has that size.
bool StartThreadPool(int32_t threads);
void StopThreadPool();
int32_t ThreadPoolSize();  // 1 when stopped

// Runs tasks 0 .. taskCount - 1, each once, and returns when all are done.
// Which thread runs which task is left to chance, so a task's result must
// not depend on its thread.
void RunParallel(int32_t taskCount, ParallelTask task, void* context);

// The same with a callable, for call sites that capture their state.
template <typename Fn>
void RunParallel(int32_t taskCount, Fn& fn) {
  RunParallel(
      taskCount,
      [](void* context, int32_t task, int32_t thread) {
        (*static_cast<Fn*>(context))(task, thread);
      },
      &fn);
}
