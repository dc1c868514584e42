// SPDX-License-Identifier: BSD-2-Clause
// Y4M and raw YC frames through the command: every sample value at every
// bit depth and both ranges comes back as it went in where the filter leaves
// it alone, the smoothed pixels come back as the filter's luma, the views
// take their own chroma, a Y4M frame is handed to the library as the picture
// its header describes, and raw YC frames are the filter's pixels byte for
// byte.
#include <gtest/gtest.h>

#include <tuple>

#include "cli/frame_filter.h"
#include "tests/support/frame_samples.h"
#include "cli_test_support.h"
#include "devhost/setting_names.h"
#include "frame_by_frame.h"

using namespace quorvel;

namespace {

using quorvel::SampleRange;

using qvcli::PictureFormatOf;
using qvcli::PlanesOf;

// A Y4M stream of the given layout whose frames hold every sample value the
// bit depth has, in every plane (cycled through each plane).
std::string EveryValueStream(const std::string& colourSpace, int bits, bool full, int32_t width,
                             int32_t height, int frames, quorvel::StreamFormat& format) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                             " C" + colourSpace + (full ? " XCOLORRANGE=FULL" : "");
  format = quorvel::ParseY4mHeader(header);
  EXPECT_EQ(format.bitDepth, bits);
  const size_t samples = format.frameBytes() / format.bytesPerSample();
  const uint32_t values = 1u << bits;
  std::string stream = header + "\n";
  uint32_t next = 0;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint32_t> frame(samples);
    for (uint32_t& v : frame) v = (next++ * 40503u) % values;  // a permutation of the values
    stream += "FRAME\n" + qvcli::SampleBytes(frame, bits);
  }
  return stream;
}

struct DepthCase {
  const char* colourSpace;
  int bits;
};

class EveryValueTest : public testing::TestWithParam<std::tuple<DepthCase, bool>> {};

// With no flat block the filter smooths nothing and only clamps luma to its
// range, which leaves every pixel as it was: every sample value, outside the
// legal range included, comes out as it went in, and chroma bit for bit.
TEST_P(EveryValueTest, RoundTripOfEverySampleValue) {
  const auto& [depth, full] = GetParam();
  quorvel::StreamFormat format;
  const int32_t width = 64, height = 64;
  const int frames = depth.bits > 12 ? (1 << depth.bits) / (width * height) : 1;
  const std::string input =
      EveryValueStream(depth.colourSpace, depth.bits, full, width, height, frames, format);
  QuorvelSettings settings = quorvel::DefaultSettings();
  settings.low_diff_threshold = 0;
  const qvcli::StreamRun run = qvcli::FilterY4m(input, settings);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.output.size(), input.size());

  const size_t headerSize = input.find('\n') + 1;
  const size_t frameSize = 6 + format.frameBytes();
  const size_t lumaSamples = static_cast<size_t>(width) * height;
  for (int f = 0; f < frames; ++f) {
    const std::string in = input.substr(headerSize + f * frameSize + 6, format.frameBytes());
    const std::string out = run.output.substr(headerSize + f * frameSize + 6, format.frameBytes());
    for (size_t i = 0; i < lumaSamples; ++i)
      ASSERT_EQ(qvcli::SampleAt(out, i, depth.bits), qvcli::SampleAt(in, i, depth.bits))
          << "sample " << i;
    EXPECT_EQ(out.substr(format.lumaBytes()), in.substr(format.lumaBytes())) << "chroma";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, EveryValueTest,
    testing::Combine(testing::Values(DepthCase{"420jpeg", 8}, DepthCase{"422p9", 9},
                                     DepthCase{"444p10", 10}, DepthCase{"420p12", 12},
                                     DepthCase{"mono14", 14}, DepthCase{"420p16", 16}),
                     testing::Bool()),
    [](const testing::TestParamInfo<EveryValueTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).colourSpace) +
             (std::get<1>(info.param) ? "_full" : "_limited");
    });

// A frame with grain on a gradient, so that the filter smooths a good part of it.
std::string GrainStream(const std::string& colourSpace, int32_t width, int32_t height, int frames,
                        quorvel::StreamFormat& format, uint32_t seed) {
  const std::string header =
      "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " C" + colourSpace;
  format = quorvel::ParseY4mHeader(header);
  const int bits = format.bitDepth;
  const uint32_t s = 1u << (bits - 8);
  qvcli::Random random(seed);
  std::string stream = header + "\n";
  for (int f = 0; f < frames; ++f) {
    std::vector<uint32_t> samples;
    for (int32_t r = 0; r < height; ++r)
      for (int32_t c = 0; c < width; ++c)
        samples.push_back((30 + (c + r) % 40) * s + random.Below(4 * s));
    const size_t chroma = format.chromaPlaneBytes() / format.bytesPerSample();
    for (size_t i = 0; i < 2 * chroma; ++i) samples.push_back((100 + random.Below(60)) * s);
    stream += "FRAME\n" + qvcli::SampleBytes(samples, bits);
  }
  return stream;
}

class LosslessTest : public testing::TestWithParam<const char*> {};

// With the defaults the filter really smooths: the pixels whose luma the
// filter left as it was come out bit-identical, the others as the filter's
// luma converted back, and the chroma planes are untouched.
TEST_P(LosslessTest, UntouchedPixelsAndChromaComeOutBitIdentical) {
  quorvel::StreamFormat format;
  const int32_t width = 37, height = 23;
  const std::string input = GrainStream(GetParam(), width, height, 2, format, 11);
  const qvcli::StreamRun run = qvcli::FilterY4m(input);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.output.size(), input.size());

  // The expected frames: the plain per-pixel conversion around the
  // development host.
  const SampleRange range{format.bitDepth, format.fullRange};
  const quorvel::ReferenceSampleConverter converter(PictureFormatOf(format));
  devhost::DevHost host;
  host.SetIsSavingAnswer(1);
  host.Start();
  const size_t headerSize = input.find('\n') + 1;
  const size_t frameSize = 6 + format.frameBytes();
  size_t changed = 0;
  for (int f = 0; f < 2; ++f) {
    const size_t at = headerSize + f * frameSize + 6;
    quorvel::SourceFrame source;
    source.bytes.assign(input.begin() + at, input.begin() + at + format.frameBytes());
    devhost::Image yc(width, height);
    converter.ToYc(PlanesOf(quorvel::FramePicture(format, source.bytes.data())), yc.pixels.data());
    const devhost::Image filtered = host.RunFrame(yc);
    const std::string out = run.output.substr(at, format.frameBytes());
    for (size_t i = 0; i < yc.pixels.size(); ++i) {
      const uint32_t in = qvcli::SampleAt(std::string(source.bytes.begin(), source.bytes.end()), i,
                                          format.bitDepth);
      const int16_t clamped = std::clamp<int16_t>(yc.pixels[i].y, 0, 4095);
      const uint32_t expected =
          filtered.pixels[i].y == clamped ? in : quorvel::YcToLuma(filtered.pixels[i].y, range);
      ASSERT_EQ(qvcli::SampleAt(out, i, format.bitDepth), expected) << "pixel " << i;
      changed += filtered.pixels[i].y != clamped;
    }
    EXPECT_EQ(out.substr(format.lumaBytes()),
              std::string(source.bytes.begin() + format.lumaBytes(), source.bytes.end()));
  }
  EXPECT_GT(changed, 100u) << "the filter should have smoothed part of the grain";
}

// White, super-white and sub-black areas get no strength: the filter clamps
// their luma but leaves them alone, so their samples come out as they went in.
TEST(SampleConversion, UntouchedOutOfRangeLumaKeepsItsSample) {
  for (const auto& [tag, bits, value] :
       {std::tuple{"C444", 8, 255u}, std::tuple{"C444", 8, 235u}, std::tuple{"C444p16", 16, 60160u},
        std::tuple{"C444p16", 16, 65535u}, std::tuple{"C444p10", 10, 0u}}) {
    const int32_t width = 8, height = 6;
    std::vector<uint32_t> samples(static_cast<size_t>(width) * height, value);
    const std::vector<uint32_t> chroma(2 * samples.size(), 128u << (bits - 8));
    samples.insert(samples.end(), chroma.begin(), chroma.end());
    const std::string input = std::string("YUV4MPEG2 W8 H6 F25:1 ") + tag + "\nFRAME\n" +
                              qvcli::SampleBytes(samples, bits);
    const qvcli::StreamRun run = qvcli::FilterY4m(input);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output, input) << tag << " " << value;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LosslessTest,
                         testing::Values("420jpeg", "420mpeg2", "422", "444", "420p10", "422p10",
                                         "444p12", "411", "444p14", "420p16"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string("C") + info.param;
                         });

struct ViewCase {
  const char* options;
  bool preview;
  bool combed;            // rows alternate black and white, else all black
  uint8_t luma0, cb, cr;  // first output luma sample and the chroma of the view
};

class ViewTest : public testing::TestWithParam<ViewCase> {};

// An 8 x 8 4:2:0 frame. All black, its strength is 4094 everywhere, which
// the strength view shows at 16 + round(4094 * 219 / 8191) = 125 with
// neutral chroma; the interlace view's luma is 0 in row 0 and its chroma is
// neutral, or red (cr 2047, sample 240) when the frame is judged interlaced.
TEST_P(ViewTest, ViewsSpanTheLegalRangeWithTheirOwnChroma) {
  const ViewCase& c = GetParam();
  const std::string header = "YUV4MPEG2 W8 H8 C420jpeg";
  std::string frame;
  for (int r = 0; r < 8; ++r) frame += std::string(8, c.combed && (r & 1) ? '\xeb' : '\x10');
  frame += std::string(16, '\x50') + std::string(16, '\xb0');  // chroma the views replace
  const qvcli::StreamRun run =
      qvcli::FilterY4m(header + "\nFRAME\n" + frame, qvcli::SettingsOf(c.options, c.preview));
  ASSERT_EQ(run.error, "");
  const std::string out = run.output.substr(header.size() + 7);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), c.luma0);
  EXPECT_EQ(out.substr(64, 16), std::string(16, static_cast<char>(c.cb)));
  EXPECT_EQ(out.substr(80, 16), std::string(16, static_cast<char>(c.cr)));
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewTest,
    testing::Values(ViewCase{"--show-strength=1", false, false, 125, 128, 128},
                    ViewCase{"--show-interlace=1", true, false, 16, 128, 128},
                    // 2 combs in each of the 8 columns, above a limit of 0.
                    ViewCase{"--show-interlace=1 --interlace-count=0 --interlace-two-pass=0", true,
                             true, 16, 128, 240},
                    // Without --preview the interlace view does not appear: a picture.
                    ViewCase{"--show-interlace=1", false, false, 16, 0x50, 0xb0}));

// A raw YC frame holds the filter's pixels as little-endian 16-bit samples:
// the preview picture takes them as they are, and the frame loop filters
// them in place, every byte the development host's.
TEST(FrameSamples, RawYcFramesAreTheFiltersPixels) {
  qvtest::Random random(99);
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {17, 5}, {64, 4}}) {
    const quorvel::StreamFormat f = quorvel::YcFormat(width, height);
    quorvel::SourceFrame frame;
    frame.bytes.resize(f.frameBytes());
    for (uint8_t& b : frame.bytes) b = static_cast<uint8_t>(random.Next() >> 24);
    const size_t pixels = static_cast<size_t>(width) * height;
    devhost::Image expected(width, height);
    std::vector<int16_t> wanted(3 * pixels);
    for (size_t i = 0; i < 3 * pixels; ++i)
      wanted[i] = static_cast<int16_t>(frame.bytes[2 * i] | frame.bytes[2 * i + 1] << 8);
    for (size_t i = 0; i < pixels; ++i)
      expected.pixels[i] = YcPixel{wanted[3 * i], wanted[3 * i + 1], wanted[3 * i + 2]};
    std::vector<int16_t> samples(3 * pixels, -12345);
    quorvel::FrameSamples(f, frame, samples.data());
    EXPECT_EQ(samples, wanted) << width << "x" << height;

    quorvel::FrameFilter filter(f, quorvel::DefaultSettings());
    std::vector<uint8_t> filtered = frame.bytes;
    filter.Filter(0, filtered.data(), nullptr);
    devhost::DevHost host;
    host.SetIsSavingAnswer(1);
    host.Start();
    const devhost::Image result = host.RunFrame(expected);
    for (size_t i = 0; i < pixels; ++i) {
      const auto sample = [&](size_t k) {
        return static_cast<int16_t>(filtered[6 * i + 2 * k] | filtered[6 * i + 2 * k + 1] << 8);
      };
      ASSERT_EQ((YcPixel{sample(0), sample(1), sample(2)}), result.pixels[i])
          << width << "x" << height << ", pixel " << i;
    }
  }
}

// The preview picture's samples of a Y4M frame are the plain conversion's.
TEST(FrameSamples, Y4mFramesAsTheFilterSeesThem) {
  qvtest::Random random(5);
  for (const char* header : {"YUV4MPEG2 W5 H3 C420p10", "YUV4MPEG2 W7 H4 C411 XCOLORRANGE=FULL",
                             "YUV4MPEG2 W6 H5 Cmono", "YUV4MPEG2 W9 H2 C422p16"}) {
    const quorvel::StreamFormat f = quorvel::ParseY4mHeader(header);
    quorvel::SourceFrame frame;
    frame.bytes.resize(f.frameBytes());
    for (uint8_t& b : frame.bytes) b = static_cast<uint8_t>(random.Next() >> 24);
    const size_t pixels = static_cast<size_t>(f.width) * f.height;
    std::vector<YcPixel> expected(pixels);
    quorvel::ReferenceSampleConverter(PictureFormatOf(f))
        .ToYc(PlanesOf(quorvel::FramePicture(f, frame.bytes.data())), expected.data());
    std::vector<int16_t> samples(3 * pixels);
    quorvel::FrameSamples(f, frame, samples.data());
    for (size_t i = 0; i < pixels; ++i)
      ASSERT_EQ((YcPixel{samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]}), expected[i])
          << header << ", pixel " << i;
  }
}

struct PictureCase {
  const char* header;
  int layout, bitDepth, fullRange;
  int32_t chromaWidth, chromaHeight;
};

class FramePictureTest : public testing::TestWithParam<PictureCase> {};

// A Y4M frame's planes lie one after the other, unpadded, and the picture
// the library gets says so, in the layout, depth and range of the header.
TEST_P(FramePictureTest, PlanesFollowEachOther) {
  const PictureCase& c = GetParam();
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader(c.header);
  std::vector<uint8_t> bytes(f.frameBytes());
  const QuorvelPicture p = quorvel::MutableFramePicture(f, bytes.data());
  const int bytesPerSample = c.bitDepth > 8 ? 2 : 1;
  EXPECT_EQ(p.width, f.width);
  EXPECT_EQ(p.height, f.height);
  EXPECT_EQ(p.layout, c.layout);
  EXPECT_EQ(p.bit_depth, c.bitDepth);
  EXPECT_EQ(p.full_range, c.fullRange);
  EXPECT_EQ(p.data[0], bytes.data());
  EXPECT_EQ(p.stride[0], f.width * bytesPerSample);
  const size_t luma = static_cast<size_t>(f.width) * f.height * bytesPerSample;
  const size_t chroma = static_cast<size_t>(c.chromaWidth) * c.chromaHeight * bytesPerSample;
  if (c.layout == QUORVEL_MONO) {
    EXPECT_EQ(p.data[1], nullptr);
    EXPECT_EQ(p.data[2], nullptr);
    EXPECT_EQ(bytes.size(), luma);
    return;
  }
  EXPECT_EQ(p.data[1], bytes.data() + luma);
  EXPECT_EQ(p.data[2], bytes.data() + luma + chroma);
  EXPECT_EQ(p.stride[1], c.chromaWidth * bytesPerSample);
  EXPECT_EQ(p.stride[2], c.chromaWidth * bytesPerSample);
  EXPECT_EQ(bytes.size(), luma + 2 * chroma);
  EXPECT_EQ(quorvel::FramePicture(f, bytes.data()).data[2], p.data[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FramePictureTest,
    testing::Values(
        PictureCase{"YUV4MPEG2 W5 H3 C420p10", QUORVEL_420, 10, 0, 3, 2},
        PictureCase{"YUV4MPEG2 W5 H3", QUORVEL_420, 8, 0, 3, 2},
        PictureCase{"YUV4MPEG2 W5 H3 C420mpeg2 XCOLORRANGE=FULL", QUORVEL_420, 8, 1, 3, 2},
        PictureCase{"YUV4MPEG2 W7 H3 C422 XCOLORRANGE=LIMITED", QUORVEL_422, 8, 0, 4, 3},
        PictureCase{"YUV4MPEG2 W7 H3 C444p16 XCOLORRANGE=FULL", QUORVEL_444, 16, 1, 7, 3},
        PictureCase{"YUV4MPEG2 W7 H3 C411", QUORVEL_411, 8, 0, 2, 3},
        PictureCase{"YUV4MPEG2 W5 H3 Cmono", QUORVEL_MONO, 8, 0, 0, 0},
        PictureCase{"YUV4MPEG2 W5 H3 Cmono12", QUORVEL_MONO, 12, 0, 0, 0}));

}  // namespace
