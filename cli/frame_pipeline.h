// SPDX-License-Identifier: BSD-2-Clause
// Several frames of a stream in flight at once: a thread reads, the caller
// and one thread per further filter filter, a thread writes. Each frame
// takes the same steps as alone, on whichever filter is free, and frames
// leave in the order they came, so the output is the one frame-by-frame
// processing gives. A thread the system refuses leaves its work to the
// threads there are, down to the caller alone.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/frame_loop.h"
#include "cli/frame_stream.h"
#include "cli/progress.h"

namespace quorvel {

// What happens to a frame between its reading and its writing: FilterStage
// for the command.
class SlotFilter {
 public:
  virtual ~SlotFilter() = default;
  // Filters the frame in `slot`, whose output PrepareOutput has sized.
  // Throws FilterError when the frame cannot be filtered.
  virtual void Run(FrameSlot& slot) = 0;
};

struct PipelineJob {
  FrameReader* reader;
  FrameWriter* writer;
  // One or more, interchangeable: any frame may go to any of them, each on a
  // thread of its own. Frames in flight beyond them only cost memory.
  std::vector<SlotFilter*> filters;
  ProgressMeter* progress;  // none: no progress
  int32_t frameSlots;       // frames in flight at most, 1 or more
  // Test seam: the threads the pipeline may start (reader, writer, filters),
  // the ones beyond failing as when the system refuses a thread. -1: no
  // limit.
  int32_t threadStartLimitForTesting = -1;
};

// Runs every frame through and returns how many were written. Rethrows the
// first fault: of the output, or else of the input or the filter once every
// frame before it has been written (the caller flushes and reports it). The
// writer is not finished.
int64_t RunFramePipeline(const PipelineJob& job);

}  // namespace quorvel
