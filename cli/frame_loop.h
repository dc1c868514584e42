// One frame's road through the command: read -> convert -> filter -> convert
// back -> write, each a function of its own so that the stages can be
// overlapped or spread over threads without changing what they do.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/frame_conversion.h"
#include "cli/frame_filter.h"
#include "cli/frame_stream.h"
#include "cli/progress.h"

namespace quorvel {

// Everything one frame needs on its way.
struct FrameSlot {
  int64_t index = 0;
  SourceFrame source;
  std::vector<uint8_t> output;
};

// The conversions take a band of rows, `firstRow` to `endRow` - 1 (see
// FrameConverter::ToYcRows), so that several threads can share a frame;
// ConvertOutStage needs slot.output sized for the frame (PrepareOutput).
bool ReadFrameStage(FrameReader& reader, FrameSlot& slot);
void ConvertInStage(const FrameConverter& converter, const FrameSlot& slot, YcPixel* pixels,
                    int32_t firstRow, int32_t endRow);
const YcPixel* FilterStage(FrameFilter& filter);
void PrepareOutput(const FrameConverter& converter, FrameSlot& slot);
void ConvertOutStage(const FrameConverter& converter, const YcPixel* result, bool view,
                     FrameSlot& slot, int32_t firstRow, int32_t endRow);
void WriteFrameStage(FrameWriter& writer, const FrameSlot& slot);

struct FilterJob {
  devhost::Settings settings;
  bool preview = false;
  ProgressMeter* progress = nullptr;  // none: no progress
};

// Filters every frame of `reader` into `writer` and returns how many. On an
// input fault the frames before it are written and flushed, then the
// InputError is rethrown.
int64_t FilterStream(FrameReader& reader, FrameWriter& writer, const FilterJob& job);

}  // namespace quorvel
