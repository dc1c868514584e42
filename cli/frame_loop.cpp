// SPDX-License-Identifier: BSD-2-Clause
#include "cli/frame_loop.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

#include "cli/byte_stream.h"
#include "cli/frame_pipeline.h"
#include "cli/stream_error.h"

namespace quorvel {

namespace {

// The most threads a context runs on, as the library counts them.
constexpr int32_t kMostThreads = 64;

// A frame's stages scale over a few threads only (the first of them least),
// whole frames side by side without end: so the command filters several
// frames at once, each context on about this many threads. On few threads
// every hand-off of a frame's stages is a wait, which a busy machine makes
// long: up to this many threads each gets a context of its own, and up to
// four times as many they spread over that many contexts. Measured on 15
// cores on 1920x1080 frames, against a context for every four threads: 1.06x on
// two CPUs (taskset) at 2 threads, 1.2-1.27x at 4, 1.06-1.10x at 8 (where
// eight contexts of one thread gave 1.03-1.08x), the same at 12 and 15.
constexpr int32_t kThreadsPerFilter = 4;
constexpr int32_t kOneThreadFilters = 4;

// What the filters beyond the first may hold between them: each costs a
// context's buffers and a frame in flight (about 24 MB at 1920x1080, 100 MB
// at 3840x2160), so that large frames run on one context.
constexpr uint64_t kFurtherFiltersBytes = 256ull << 20;

int32_t ThreadsAsked(const QuorvelSettings& settings) {
  int32_t n = settings.threads;
  if (n <= 0) n = static_cast<int32_t>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  return n > kMostThreads ? kMostThreads : n;
}

// What one more context costs for frames of `format`, roughly: its image
// and stage buffers, about 10 bytes a pixel, and the frame's slot.
uint64_t FilterBytes(const StreamFormat& format) {
  const uint64_t pixels =
      static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height);
  return pixels * 10 + 2 * static_cast<uint64_t>(format.frameBytes());
}

class StageFilter : public SlotFilter {
 public:
  explicit StageFilter(FrameFilter& filter) : filter_(filter) {}
  void Run(FrameSlot& slot) override { FilterStage(filter_, slot); }

 private:
  FrameFilter& filter_;
};

}  // namespace

std::vector<int32_t> FilterThreads(const StreamFormat& format, const QuorvelSettings& settings) {
  const int32_t threads = ThreadsAsked(settings);
  int32_t filters = (threads + kThreadsPerFilter - 1) / kThreadsPerFilter;
  filters = std::max(filters, std::min(threads, kOneThreadFilters));
  const uint64_t further = kFurtherFiltersBytes / std::max<uint64_t>(FilterBytes(format), 1);
  if (static_cast<uint64_t>(filters - 1) > further) filters = static_cast<int32_t>(further) + 1;
  std::vector<int32_t> spread(static_cast<size_t>(filters));
  for (int32_t f = 0; f < filters; ++f) spread[f] = threads / filters + (f < threads % filters);
  return spread;
}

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
    // Each context filters whole frames: the output is the same whichever
    // context a frame goes to, and on however many threads.
    std::vector<std::unique_ptr<FrameFilter>> filters;
    std::vector<std::unique_ptr<StageFilter>> stages;
    PipelineJob pipeline{&reader, &writer, {}, job.progress, 0};
    for (const int32_t threads : FilterThreads(reader.format(), job.settings)) {
      QuorvelSettings settings = job.settings;
      settings.threads = threads;
      try {
        filters.push_back(std::make_unique<FrameFilter>(reader.format(), settings));
      } catch (const std::bad_alloc&) {
        // The contexts there are do the work.
        if (filters.empty()) throw;
        break;
      }
      stages.push_back(std::make_unique<StageFilter>(*filters.back()));
      pipeline.filters.push_back(stages.back().get());
    }
    // The stages overlap: frames are read, filtered and written at once,
    // each in its own slot: one reading, one being written and one for each
    // filter; more would only hold memory.
    pipeline.frameSlots = static_cast<int32_t>(pipeline.filters.size()) + 2;
    frames = RunFramePipeline(pipeline);
    if (job.progressiveSmoothedAsFields) {
      *job.progressiveSmoothedAsFields = 0;
      for (const auto& f : filters)
        *job.progressiveSmoothedAsFields += f->progressiveSmoothedAsFields();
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
