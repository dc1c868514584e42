// Y4M samples <-> filter samples: the formulas at their anchor points, the
// round trip of every sample value at every bit depth and both ranges, and
// the rule that what the filter leaves alone comes out bit-identical.
#include "cli/sample_conversion.h"

#include <gtest/gtest.h>

#include <tuple>

#include "cli_test_support.h"
#include "devhost/setting_names.h"

namespace {

using quorvel::SampleRange;

struct Anchor {
  SampleRange range;
  int64_t sample;
  int16_t luma, chroma;  // the sample taken as luma and as chroma
};

class ForwardTest : public testing::TestWithParam<Anchor> {};

TEST_P(ForwardTest, MapsAnchorSamples) {
  const Anchor& a = GetParam();
  EXPECT_EQ(quorvel::LumaToYc(a.sample, a.range), a.luma);
  EXPECT_EQ(quorvel::ChromaToYc(a.sample, a.range), a.chroma);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, ForwardTest,
    testing::Values(
        // Limited 8-bit: black 16, white 235, neutral chroma 128, chroma ends 16 and 240.
        Anchor{{8, false}, 16, 0, -2048}, Anchor{{8, false}, 235, 4096, 1957},
        Anchor{{8, false}, 128, 2095, 0}, Anchor{{8, false}, 240, 4190, 2048},
        // (126 - 16) * 4096 / 219 = 2057.35; (0 - 16) * 4096 / 219 = -299.25.
        Anchor{{8, false}, 126, 2057, -37}, Anchor{{8, false}, 0, -299, -2341},
        Anchor{{8, false}, 255, 4470, 2322},
        // Limited 10-bit: 64, 940, 512; 16-bit: 4096, 60160, 32768.
        Anchor{{10, false}, 64, 0, -2048}, Anchor{{10, false}, 940, 4096, 1957},
        Anchor{{10, false}, 512, 2095, 0}, Anchor{{16, false}, 60160, 4096, 1957},
        Anchor{{16, false}, 32768, 2095, 0},
        // 32767 * 4096 / 57344 is exactly 2340.5.
        Anchor{{16, false}, 65535, 4489, 2341},
        // Full range: 0..2^B - 1, chroma around 2^(B-1).
        Anchor{{8, true}, 0, 0, -2056}, Anchor{{8, true}, 255, 4096, 2040},
        Anchor{{8, true}, 128, 2056, 0}, Anchor{{10, true}, 1023, 4096, 2046},
        Anchor{{10, true}, 512, 2050, 0}, Anchor{{16, true}, 65535, 4096, 2048}));

struct BackCase {
  SampleRange range;
  int32_t value;
  uint16_t luma, chroma, view;  // YcToLuma, YcToChroma, ViewLumaToSample of `value`
};

class BackTest : public testing::TestWithParam<BackCase> {};

TEST_P(BackTest, RoundsAndClampsToTheLegalRange) {
  const BackCase& c = GetParam();
  EXPECT_EQ(quorvel::YcToLuma(c.value, c.range), c.luma);
  EXPECT_EQ(quorvel::YcToChroma(c.value, c.range), c.chroma);
  EXPECT_EQ(quorvel::ViewLumaToSample(c.value, c.range), c.view);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, BackTest,
    testing::Values(
        BackCase{{8, false}, 0, 16, 128, 16}, BackCase{{8, false}, 4095, 235, 240, 125},
        BackCase{{8, false}, -32768, 16, 16, 16}, BackCase{{8, false}, 32767, 235, 240, 235},
        BackCase{{8, false}, 2047, 125, 240, 71}, BackCase{{8, false}, 8191, 235, 240, 235},
        BackCase{{8, false}, -2048, 16, 16, 16}, BackCase{{10, false}, 4095, 940, 960, 502},
        BackCase{{10, false}, 8191, 940, 960, 940},
        BackCase{{16, false}, 4095, 60146, 61440, 32125}, BackCase{{8, true}, 4095, 255, 255, 127},
        BackCase{{8, true}, 8191, 255, 255, 255}, BackCase{{8, true}, -2048, 0, 0, 0},
        BackCase{{12, true}, 4096, 4095, 4095, 2048}));

TEST(SampleConversion, RoundDivTakesHalvesAwayFromZero) {
  const int64_t cases[][3] = {{5, 2, 3}, {-5, 2, -3}, {4, 2, 2}, {7, 4, 2}, {-7, 4, -2},
                              {1, 3, 0}, {-1, 3, 0},  {2, 3, 1}, {0, 9, 0}};
  for (const auto& c : cases) EXPECT_EQ(quorvel::RoundDiv(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

// Where one step of the sample is more than one step of the filter's luma
// (bit depths to 12), converting there and back restores every legal sample.
TEST(SampleConversion, LegalSamplesSurviveThereAndBackUpTo12Bits) {
  for (int bits = 8; bits <= 12; ++bits) {
    for (bool full : {false, true}) {
      const SampleRange r{bits, full};
      const int64_t s = int64_t{1} << (bits - 8);
      const int64_t lo = full ? 0 : 16 * s, hiLuma = full ? (1 << bits) - 1 : 235 * s,
                    hiChroma = full ? (1 << bits) - 1 : 240 * s;
      for (int64_t v = lo; v <= hiLuma; ++v)
        ASSERT_EQ(quorvel::YcToLuma(quorvel::LumaToYc(v, r), r), v) << bits << full;
      for (int64_t v = lo; v <= hiChroma; ++v) {
        // Full-range chroma at 0 maps below -2048 and back; it too survives.
        ASSERT_EQ(quorvel::YcToChroma(quorvel::ChromaToYc(v, r), r), v) << bits << full;
      }
    }
  }
}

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
  devhost::Settings settings = devhost::DefaultSettings();
  settings.tracks[kLowDiffThreshold] = 0;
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
  const qvcli::StreamRun run = qvcli::FilterY4m(input, devhost::DefaultSettings());
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.output.size(), input.size());

  const SampleRange range{format.bitDepth, format.fullRange};
  const quorvel::SampleConverter converter(format);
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
    converter.ToYc(source, yc.pixels.data());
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
    const qvcli::StreamRun run = qvcli::FilterY4m(input, devhost::DefaultSettings());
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

// Chroma replicated over each pixel it covers, odd sizes rounding the chroma
// planes up.
TEST(SampleConversion, ChromaIsReplicatedOverItsPixels) {
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader("YUV4MPEG2 W3 H3 C420jpeg");
  // 9 luma, 2 x 2 chroma in each plane.
  quorvel::SourceFrame frame;
  frame.bytes = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 240, 128, 72, 128, 128, 240, 16};
  const quorvel::SampleConverter converter(f);
  std::vector<YcPixel> pixels(9);
  converter.ToYc(frame, pixels.data());
  const int16_t cb[9] = {-2048, -2048, 2048, -2048, -2048, 2048, 0, 0, -1024};
  const int16_t cr[9] = {0, 0, 0, 0, 0, 0, 2048, 2048, -2048};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pixels[i].cb, cb[i]) << i;
    EXPECT_EQ(pixels[i].cr, cr[i]) << i;
    EXPECT_EQ(pixels[i].y, 0);
  }
}

TEST(SampleConversion, MonoGivesNeutralChroma) {
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader("YUV4MPEG2 W2 H1 Cmono");
  quorvel::SourceFrame frame;
  frame.bytes = {235, 16};
  std::vector<YcPixel> pixels(2);
  quorvel::SampleConverter(f).ToYc(frame, pixels.data());
  EXPECT_EQ(pixels[0], (YcPixel{4096, 0, 0}));
  EXPECT_EQ(pixels[1], (YcPixel{0, 0, 0}));
}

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
  devhost::Settings settings = devhost::DefaultSettings();
  ASSERT_FALSE(devhost::ApplySettingOptions(settings, c.options));
  const qvcli::StreamRun run = qvcli::FilterY4m(header + "\nFRAME\n" + frame, settings, c.preview);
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

}  // namespace
