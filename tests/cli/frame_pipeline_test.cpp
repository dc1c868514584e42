// The overlapped frame loop against frames taken one at a time through the
// per-pixel reference conversions around the development host: the same
// bytes whatever the frames in flight, the filter's threads, the layout (odd
// sizes, frames the library converts in bands) and the frame mode; and a
// frame the library cannot filter ends the stream after the frames before it.
#include "cli/frame_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_filter.h"
#include "cli/y4m_header.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "cli_test_support.h"
#include "frame_by_frame.h"
#include "lib/context.h"
#include "tests/random.h"

namespace {

struct Layout {
  const char* colourSpace;
  int32_t width, height;
};

// 257 x 131 is large enough for the library to convert it in bands of rows.
constexpr Layout kLayouts[] = {{"420jpeg", 37, 23}, {"422p10", 40, 17}, {"444", 16, 16},
                               {"411", 35, 12},     {"mono", 33, 9},    {"420p10", 257, 131}};

constexpr int kFrames = 9;  // more than the slots, so that each is used again

// Grain on a gradient that moves from frame to frame, so that the filter
// smooths part of it and leaves the rest.
std::string Stream(const Layout& layout, uint32_t seed, int frames = kFrames) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(layout.width) + " H" +
                             std::to_string(layout.height) + " F25:1 C" + layout.colourSpace;
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader(header);
  const uint32_t s = 1u << (f.bitDepth - 8);
  qvtest::Random random(seed);
  std::string stream = header + "\n";
  for (int frame = 0; frame < frames; ++frame) {
    stream += "FRAME\n";
    const size_t luma = static_cast<size_t>(f.width) * f.height;
    const size_t samples = f.frameBytes() / f.bytesPerSample();
    for (size_t i = 0; i < samples; ++i) {
      const uint32_t v =
          i < luma ? (40 + (i % f.width + i / f.width + 3 * frame) % 60) * s + random.Below(5 * s)
                   : (100 + random.Below(50)) * s;
      stream += static_cast<char>(v & 0xFF);
      if (f.bitDepth > 8) stream += static_cast<char>(v >> 8);
    }
  }
  return stream;
}

// The command's stage, failing with the library's out-of-memory from frame
// `failAt` on (-1: never) as a context whose memory runs out would.
class StageFilter : public quorvel::SlotFilter {
 public:
  StageFilter(quorvel::FrameFilter& filter, int64_t failAt) : filter_(filter), failAt_(failAt) {}
  void Run(quorvel::FrameSlot& slot) override {
    if (failAt_ >= 0 && slot.index >= failAt_)
      throw quorvel::FilterError(QUORVEL_ENOMEM, slot.index);
    quorvel::FilterStage(filter_, slot);
  }

 private:
  quorvel::FrameFilter& filter_;
  const int64_t failAt_;
};

struct Outcome {
  std::string output;
  std::string fault;  // the InputError's description
  int64_t frames = -1;
};

Outcome Overlapped(const std::string& input, const QuorvelSettings& settings, int32_t slots,
                   int64_t failAt = -1, bool contextFails = false) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  quorvel::FrameFilter filter(reader.format(), settings);
  if (contextFails) SetContextAllocationFailsForTesting(filter.context(), true);
  StageFilter stage(filter, failAt);
  const quorvel::PipelineJob job{&reader, &writer, &stage, nullptr, slots};
  Outcome run;
  try {
    run.frames = quorvel::RunFramePipeline(job);
  } catch (const quorvel::InputError& e) {
    run.fault = e.Describe();
  }
  run.output = sink.text();
  return run;
}

TEST(FramePipeline, AnySlotsAndThreadsGiveTheFrameByFrameOutput) {
  uint32_t seed = 1;
  for (const Layout& layout : kLayouts) {
    for (const char* options : {"", "--show-strength=1"}) {
      devhost::Settings settings = devhost::DefaultSettings();
      ASSERT_FALSE(devhost::ApplySettingOptions(settings, options));
      const std::string input = Stream(layout, ++seed);
      const std::string expected = qvcli::FrameByFrame(input, settings);
      for (int threads : {1, 2, 0}) {
        QuorvelSettings library = qvcli::LibrarySettings(settings);
        library.threads = threads;
        for (int32_t slots : {1, 2, 3, 4, 6}) {
          SCOPED_TRACE(std::string(layout.colourSpace) + " " + options + ", " +
                       std::to_string(threads) + " threads, " + std::to_string(slots) + " slots");
          const Outcome run = Overlapped(input, library, slots);
          EXPECT_EQ(run.fault, "");
          EXPECT_EQ(run.frames, kFrames);
          EXPECT_TRUE(run.output == expected);
        }
      }
    }
  }
}

// The header and the frames before the one the filter failed on, and the
// fault names that frame, whatever the slots; a fault of the input later in
// the stream stays unseen behind it.
TEST(FramePipeline, AFilterFaultComesAfterEveryFrameBeforeIt) {
  const Layout layout{"420jpeg", 37, 23};
  const std::string input = Stream(layout, 7);
  const std::string expected = qvcli::FrameByFrame(input, devhost::DefaultSettings());
  const size_t header = input.find('\n') + 1;
  const size_t frameBytes = 6 + 37 * 23 + 2 * 19 * 12;
  const std::string truncated = input.substr(0, header + 6 * frameBytes + 100);
  for (int32_t slots : {1, 2, 4}) {
    for (int64_t failAt : {0, 1, 5}) {
      for (const std::string* stream : {&input, &truncated}) {
        SCOPED_TRACE(std::to_string(slots) + " slots, failing at frame " + std::to_string(failAt) +
                     (stream == &truncated ? ", input truncated in frame 6" : ""));
        const Outcome run = Overlapped(*stream, quorvel::DefaultSettings(), slots, failAt);
        EXPECT_EQ(run.fault,
                  "frame " + std::to_string(failAt) + ": the filter failed: out of memory");
        EXPECT_TRUE(run.output == expected.substr(0, header + failAt * frameBytes));
      }
    }
  }
}

// A context that cannot have the memory for its first frame: nothing but
// the header goes out.
TEST(FramePipeline, TheLibrarysFailureIsAFaultAtItsFrame) {
  const std::string input = Stream({"422p10", 40, 17}, 3, 3);
  const Outcome run = Overlapped(input, quorvel::DefaultSettings(), 4, -1, true);
  EXPECT_EQ(run.fault, "frame 0: the filter failed: out of memory");
  EXPECT_EQ(run.output, input.substr(0, input.find('\n') + 1));
}

}  // namespace
