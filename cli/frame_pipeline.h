// Several frames of a stream in flight at once: a thread reads, the caller
// filters, a thread writes. Each frame takes the same steps as alone, and
// frames leave in the order they came, so the output is the one
// frame-by-frame processing gives.
#pragma once

#include <cstdint>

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
  SlotFilter* filter;
  ProgressMeter* progress;  // none: no progress
  int32_t frameSlots;       // frames in flight at most, 1 or more
};

// Runs every frame through and returns how many were written. Rethrows the
// first fault: of the output, or else of the input or the filter once every
// frame before it has been written (the caller flushes and reports it). The
// writer is not finished.
int64_t RunFramePipeline(const PipelineJob& job);

}  // namespace quorvel
