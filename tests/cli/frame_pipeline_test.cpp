// The overlapped frame loop against frames taken one at a time through the
// per-pixel reference conversions: the same bytes whatever the number of
// converter threads (all at work from the start or joining as needed), the
// frames in flight, the layout (odd sizes, where the bands of rows end
// unevenly) and the frame mode.
#include "cli/frame_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_conversion.h"
#include "cli/frame_filter.h"
#include "cli/y4m_header.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "devhost/setting_names.h"
#include "tests/random.h"

namespace {

struct Layout {
  const char* colourSpace;
  int32_t width, height;
};

constexpr Layout kLayouts[] = {
    {"420jpeg", 37, 23}, {"422p10", 40, 17}, {"444", 16, 16}, {"411", 35, 12}, {"mono", 33, 9}};

constexpr int kFrames = 9;  // more than the slots, so that each is used again

// Grain on a gradient that moves from frame to frame, so that the filter
// smooths part of it and leaves the rest.
std::string Stream(const Layout& layout, uint32_t seed) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(layout.width) + " H" +
                             std::to_string(layout.height) + " F25:1 C" + layout.colourSpace;
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader(header);
  const uint32_t s = 1u << (f.bitDepth - 8);
  qvtest::Random random(seed);
  std::string stream = header + "\n";
  for (int frame = 0; frame < kFrames; ++frame) {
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

// Frame by frame: the reference conversions around the filter.
std::string OneAtATime(const std::string& input, const devhost::Settings& settings) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  const quorvel::StreamFormat& f = reader.format();
  const quorvel::ReferenceSampleConverter converter(quorvel::PictureFormatOf(f));
  quorvel::FrameFilter filter(settings, false, f.width, f.height);
  quorvel::SourceFrame frame;
  std::vector<uint8_t> out(f.frameBytes());
  while (reader.ReadFrame(frame)) {
    const quorvel::PicturePlanes in = quorvel::FramePlanes(f, frame.bytes.data());
    converter.ToYc(in, filter.input());
    converter.FromYc(in, filter.Run(), quorvel::OutputIsView(settings, false),
                     quorvel::MutableFramePlanes(f, out.data()));
    writer.WriteFrame(frame.parameters, out.data(), out.size());
  }
  return sink.text();
}

std::string Overlapped(const std::string& input, const devhost::Settings& settings,
                       int32_t converters, int32_t atStart, int32_t slots) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  const quorvel::FrameConverter converter(reader.format());
  quorvel::FrameFilter filter(settings, false, reader.format().width, reader.format().height);
  const quorvel::PipelineJob job{
      &reader, &writer,    &converter, &filter, quorvel::OutputIsView(settings, false),
      nullptr, converters, slots,      atStart};
  EXPECT_EQ(quorvel::RunFramePipeline(job), kFrames);
  return sink.text();
}

TEST(FramePipeline, AnyConvertersAndSlotsGiveTheFrameByFrameOutput) {
  uint32_t seed = 1;
  for (const Layout& layout : kLayouts) {
    for (const char* options : {"", "--show-strength=1"}) {
      devhost::Settings settings = devhost::DefaultSettings();
      ASSERT_FALSE(devhost::ApplySettingOptions(settings, options));
      const std::string input = Stream(layout, ++seed);
      const std::string expected = OneAtATime(input, settings);
      for (int32_t converters : {1, 2, 3, 8}) {
        for (int32_t atStart : {1, converters}) {
          for (int32_t slots : {4, 6}) {
            SCOPED_TRACE(std::string(layout.colourSpace) + " " + options + ", " +
                         std::to_string(converters) + " converters, " + std::to_string(atStart) +
                         " at start, " + std::to_string(slots) + " slots");
            EXPECT_TRUE(Overlapped(input, settings, converters, atStart, slots) == expected);
          }
        }
      }
    }
  }
}

}  // namespace
