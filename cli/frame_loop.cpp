#include "cli/frame_loop.h"

#include "cli/byte_stream.h"
#include "cli/stream_error.h"

namespace quorvel {

bool ReadFrameStage(FrameReader& reader, FrameSlot& slot) {
  slot.index = reader.framesRead();
  return reader.ReadFrame(slot.source);
}

void ConvertInStage(const SampleConverter& converter, const FrameSlot& slot, YcPixel* pixels) {
  converter.ToYc(slot.source, pixels);
}

const YcPixel* FilterStage(FrameFilter& filter) {
  return filter.Run();
}

void ConvertOutStage(const SampleConverter& converter, const YcPixel* result, bool view,
                     FrameSlot& slot) {
  converter.FromYc(slot.source, result, view, slot.output);
}

void WriteFrameStage(FrameWriter& writer, const FrameSlot& slot) {
  writer.WriteFrame(slot.source.parameters, slot.output.data(), slot.output.size());
}

int64_t FilterStream(FrameReader& reader, FrameWriter& writer, const FilterJob& job) {
  const StreamFormat& format = reader.format();
  const SampleConverter converter(format);
  FrameFilter filter(job.settings, job.preview, format.width, format.height);
  const bool view = OutputIsView(job.settings, job.preview);
  FrameSlot slot;
  int64_t frames = 0;
  try {
    while (ReadFrameStage(reader, slot)) {
      ConvertInStage(converter, slot, filter.input());
      const YcPixel* result = FilterStage(filter);
      ConvertOutStage(converter, result, view, slot);
      WriteFrameStage(writer, slot);
      ++frames;
      if (job.progress) job.progress->Update(frames, reader.bytesRead());
    }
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
