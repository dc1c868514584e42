#include "cli/frame_loop.h"

#include <algorithm>

#include "cli/byte_stream.h"
#include "cli/frame_pipeline.h"
#include "cli/stream_error.h"
#include "host/module_instance.h"

namespace quorvel {

namespace {

// Converter threads at most: one per two filter threads, to eight. A frame's
// conversions take a fair share of the filter's time on one thread, so a
// filter on many threads needs several; the pipeline sets them to work one
// by one as the filter comes to wait for them (see frame_pipeline.cpp), so
// that a filter they keep up with has one.
int32_t ConverterThreads() {
  return std::clamp((ActiveThreadCount(ModuleInstance().options) + 1) / 2, 1, 8);
}

// A frame reading, filtering and writing and one converting keep every
// thread busy; with more converter threads, a converted frame waiting for
// the filter and a filtered one waiting to be converted back keep the filter
// from waiting on them. Frames beyond 4K take four, to hold fewer in memory.
int32_t FrameSlots(const StreamFormat& format, int32_t converterThreads) {
  const int64_t pixels = static_cast<int64_t>(format.width) * format.height;
  return converterThreads > 1 && pixels <= 3840 * 2160 ? 6 : 4;
}

}  // namespace

bool ReadFrameStage(FrameReader& reader, FrameSlot& slot) {
  slot.index = reader.framesRead();
  return reader.ReadFrame(slot.source);
}

void ConvertInStage(const FrameConverter& converter, const FrameSlot& slot, YcPixel* pixels,
                    int32_t firstRow, int32_t endRow) {
  converter.ToYcRows(slot.source, pixels, firstRow, endRow);
}

const YcPixel* FilterStage(FrameFilter& filter) {
  return filter.Run();
}

void PrepareOutput(const FrameConverter& converter, FrameSlot& slot) {
  slot.output.resize(converter.format().frameBytes());
}

void ConvertOutStage(const FrameConverter& converter, const YcPixel* result, bool view,
                     FrameSlot& slot, int32_t firstRow, int32_t endRow) {
  converter.FromYcRows(slot.source, result, view, slot.output.data(), firstRow, endRow);
}

void WriteFrameStage(FrameWriter& writer, const FrameSlot& slot) {
  writer.WriteFrame(slot.source.parameters, slot.output.data(), slot.output.size());
}

int64_t FilterStream(FrameReader& reader, FrameWriter& writer, const FilterJob& job) {
  const StreamFormat& format = reader.format();
  const FrameConverter converter(format);
  FrameFilter filter(job.settings, job.preview, format.width, format.height);
  const int32_t converters = ConverterThreads();
  // The stages overlap: frames are read and converted, filtered, converted
  // back and written at once, each frame in its own images.
  PipelineJob pipeline{&reader,
                       &writer,
                       &converter,
                       &filter,
                       OutputIsView(job.settings, job.preview),
                       job.progress,
                       converters,
                       FrameSlots(format, converters)};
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
