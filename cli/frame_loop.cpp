#include "cli/frame_loop.h"

#include "cli/byte_stream.h"
#include "cli/frame_pipeline.h"
#include "cli/stream_error.h"
#include "host/speed_options.h"

namespace quorvel {

namespace {

// Two threads convert when the filter has four or more, so that conversion
// keeps up with it; frames beyond 4K get one, to hold fewer in memory.
int32_t ConverterThreads(const StreamFormat& format) {
  const int64_t pixels = static_cast<int64_t>(format.width) * format.height;
  return ActiveThreadCount() >= 4 && pixels <= 3840 * 2160 ? 2 : 1;
}

}  // namespace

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
  // The stages overlap: frames are read and converted, filtered, converted
  // back and written at once, each frame in its own images.
  PipelineJob pipeline{&reader,
                       &writer,
                       &converter,
                       &filter,
                       OutputIsView(job.settings, job.preview),
                       job.progress,
                       ConverterThreads(format)};
  int64_t frames = 0;
  try {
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
