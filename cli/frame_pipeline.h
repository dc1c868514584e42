// Several frames of a stream in flight at once: a thread reads, converter
// threads convert frames in and out, the caller filters, a thread writes.
// Each frame takes the same steps as alone, and frames leave in the order
// they came, so the output is the one frame-by-frame processing gives.
#pragma once

#include <cstdint>

#include "cli/frame_conversion.h"
#include "cli/frame_filter.h"
#include "cli/frame_stream.h"
#include "cli/progress.h"

namespace quorvel {

struct PipelineJob {
  FrameReader* reader;
  FrameWriter* writer;
  const FrameConverter* converter;
  FrameFilter* filter;
  bool view;                // the output is a diagnostic view
  ProgressMeter* progress;  // none: no progress
  // Threads that convert frames in bands of rows: converterThreads at most,
  // convertersAtStart of them at work from the start, another set to work
  // whenever the filter has to wait for conversions.
  int32_t converterThreads;
  int32_t frameSlots;  // frames in flight at most, 4 or more (see frame_loop.cpp)
  int32_t convertersAtStart = 1;
};

// Runs every frame through and returns how many were written. Rethrows the
// first fault: of the output, or else of the input once every frame before
// it has been written (the caller flushes and reports it). The writer is
// not finished.
int64_t RunFramePipeline(const PipelineJob& job);

}  // namespace quorvel
