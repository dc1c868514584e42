#include "cli/frame_loop.h"

#include "cli/byte_stream.h"
#include "cli/frame_pipeline.h"
#include "cli/stream_error.h"

namespace quorvel {

namespace {

// A frame reading, one filtering and one writing keep every thread busy; a
// fourth lets the reader run ahead while the writer waits on a slow sink.
constexpr int32_t kFrameSlots = 4;

class StageFilter : public SlotFilter {
 public:
  explicit StageFilter(FrameFilter& filter) : filter_(filter) {}
  void Run(FrameSlot& slot) override { FilterStage(filter_, slot); }

 private:
  FrameFilter& filter_;
};

}  // namespace

bool ReadFrameStage(FrameReader& reader, FrameSlot& slot) {
  slot.index = reader.framesRead();
  return reader.ReadFrame(slot.source);
}

void PrepareOutput(const StreamFormat& format, FrameSlot& slot) {
  slot.inPlace = format.kind == StreamKind::kYc;
  if (!slot.inPlace) slot.output.resize(format.frameBytes());
}

void FilterStage(FrameFilter& filter, FrameSlot& slot) {
  filter.Filter(slot.index, slot.source.bytes.data(), slot.output.data(), slot.source.parameters);
}

void WriteFrameStage(FrameWriter& writer, const FrameSlot& slot) {
  const std::vector<uint8_t>& bytes = slot.inPlace ? slot.source.bytes : slot.output;
  writer.WriteFrame(slot.source.parameters, bytes.data(), bytes.size());
}

int64_t FilterStream(FrameReader& reader, FrameWriter& writer, const FilterJob& job) {
  int64_t frames = 0;
  try {
    FrameFilter filter(reader.format(), job.settings, job.cpu);
    if (job.interlaceFromStream) filter.FollowStreamScan();
    StageFilter stage(filter);
    // The stages overlap: frames are read, filtered and written at once,
    // each frame in its own slot.
    const PipelineJob pipeline{&reader, &writer, &stage, job.progress, kFrameSlots};
    frames = RunFramePipeline(pipeline);
  } catch (const InputError&) {
    // The frames before the fault still go out; a reader that has gone away
    // meanwhile must not hide the fault of the input.
    try {
      writer.Finish();
    } catch (const BrokenPipe&) {
    }
    throw;
  }
  writer.Finish();
  return frames;
}

}  // namespace quorvel
