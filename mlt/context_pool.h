// SPDX-License-Identifier: BSD-2-Clause
// The library contexts of one filter instance. MLT 7.12 renders the frames
// of one filter instance on all its render threads at once (real_time=-N
// calls the one instance's get_image from N threads), and a context takes
// one frame at a time: so each frame in flight takes a context of its own,
// made when none is free.
#ifndef QUORVEL_MLT_CONTEXT_POOL_H
#define QUORVEL_MLT_CONTEXT_POOL_H

#include <quorvel/quorvel.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel_mlt {

// One context and what goes with it; a frame holds it alone while it
// filters.
struct PooledContext {
  int index = 0;  // its place among the instance's contexts
  QuorvelContext* context = nullptr;
  QuorvelSettings applied{};
  std::vector<uint8_t> scratch;  // FilterImage's planes or rows
};

// The library threads context `index` of `contexts` runs on when the
// filter has `threads` in all (0: one per core, as the library counts
// them): the threads spread over the contexts, at least one each.
int ContextThreads(int threads, int index, int contexts);

// How many contexts frames of `pixels` may have at once: those beyond the
// first hold about 256 MB between them (about eleven at 1920x1080, three at
// 3840x2160), as the command's do, and never more than 32.
int MostContexts(int64_t pixels);

class ContextPool {
 public:
  ContextPool() = default;
  ContextPool(const ContextPool&) = delete;
  ContextPool& operator=(const ContextPool&) = delete;
  ~ContextPool();  // closes every context; none may be held

  struct Lease {
    PooledContext* slot = nullptr;  // null only when no context could be made
    int threads = 1;                // the library threads it is to run on
  };

  // A context no other frame holds: a free one, else a new one while there
  // are fewer than MostContexts(pixels), else the first one given back.
  // `threads` is the filter's threads setting, split over every context
  // the instance has.
  Lease Take(int threads, int64_t pixels);

  // Gives back what Take handed out.
  void Give(PooledContext* slot);

  // How many contexts the instance has made.
  int Size();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PooledContext>> all_;
  std::vector<PooledContext*> free_;
};

// Makes `slot` hold `settings` on `threads` library threads: its context
// opened on its first frame, its settings set when they changed. Returns
// the library's code; on a failure the context keeps what it held.
int Apply(PooledContext* slot, QuorvelSettings settings, int threads);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_CONTEXT_POOL_H
