// SPDX-License-Identifier: BSD-2-Clause
// One frame's road through the command: read -> filter -> write, each a
// function of its own so that the stages can overlap on threads without
// changing what they do.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/frame_filter.h"
#include "cli/frame_stream.h"
#include "cli/options.h"
#include "cli/progress.h"

namespace quorvel {

// Everything one frame needs on its way.
struct FrameSlot {
  int64_t index = 0;
  SourceFrame source;
  // Y4M: the filtered frame, made by PrepareOutput. Raw YC frames are
  // filtered in place and written from `source`.
  std::vector<uint8_t> output;
  bool inPlace = false;
};

bool ReadFrameStage(FrameReader& reader, FrameSlot& slot);
// Sizes slot.output for the stream's frames (or marks the slot in place);
// once per slot, before its first filtering.
void PrepareOutput(const StreamFormat& format, FrameSlot& slot);
void FilterStage(FrameFilter& filter, FrameSlot& slot);
void WriteFrameStage(FrameWriter& writer, const FrameSlot& slot);

// The contexts a stream is filtered on and the threads of each: the threads
// asked for (0: one per core, at most 64) spread as evenly as they go over
// one context a thread up to four threads, four contexts up to 16 threads
// and about one per four threads beyond, fewer where frames are so large
// that the contexts beyond the first would hold more than 256 MB.
std::vector<int32_t> FilterThreads(const StreamFormat& format, const QuorvelSettings& settings);

struct FilterJob {
  QuorvelSettings settings = DefaultSettings();  // preview, threads and cpu included
  ProgressMeter* progress = nullptr;             // none: no progress
  // Set, when not null, to the frames the stream marks progressive that were
  // smoothed field by field (FrameFilter::progressiveSmoothedAsFields).
  int64_t* progressiveSmoothedAsFields = nullptr;
};

// Filters every frame of `reader` into `writer` through the contexts
// FilterThreads gives, opened with the job's settings, each frame on one of
// them, and returns how many. On a fault of the input or
// of the filter the frames before it are written and flushed, then the
// InputError (or FilterError) is rethrown.
int64_t FilterStream(FrameReader& reader, FrameWriter& writer, const FilterJob& job);

}  // namespace quorvel
