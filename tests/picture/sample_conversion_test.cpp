// SPDX-License-Identifier: BSD-2-Clause
// Picture samples <-> filter samples: the formulas at their anchor points,
// the round trip of every sample value at every bit depth and both ranges,
// and the rule that what the filter leaves alone comes out bit-identical.
#include "picture/sample_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "devhost/dev_host.h"
#include "tests/picture/picture_buffer.h"

using namespace quorvel;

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

// Chroma replicated over each pixel it covers, odd sizes rounding the chroma
// planes up.
TEST(SampleConversion, ChromaIsReplicatedOverItsPixels) {
  const quorvel::PictureFormat f =
      quorvel::MakePictureFormat(3, 3, 8, false, quorvel::ChromaLayout::k420);
  ASSERT_EQ(f.chromaWidth(), 2);
  ASSERT_EQ(f.chromaHeight(), 2);
  // 9 luma, 2 x 2 chroma in each plane.
  const uint8_t bytes[] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 240, 128, 72, 128, 128, 240, 16};
  const quorvel::PicturePlanes planes{{bytes, bytes + 9, bytes + 13}, {3, 2, 2}};
  std::vector<YcPixel> pixels(9);
  const int16_t cb[9] = {-2048, -2048, 2048, -2048, -2048, 2048, 0, 0, -1024};
  const int16_t cr[9] = {0, 0, 0, 0, 0, 0, 2048, 2048, -2048};
  for (auto kernels :
       {quorvel::SampleConverter::Kernels::kBest, quorvel::SampleConverter::Kernels::kScalar}) {
    quorvel::SampleConverter(f, kernels).ToYc(planes, pixels.data());
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(pixels[i].cb, cb[i]) << i;
      EXPECT_EQ(pixels[i].cr, cr[i]) << i;
      EXPECT_EQ(pixels[i].y, 0);
    }
  }
}

// Mono pictures need no chroma planes: theirs are null here.
TEST(SampleConversion, MonoGivesNeutralChroma) {
  const quorvel::PictureFormat f =
      quorvel::MakePictureFormat(2, 1, 8, false, quorvel::ChromaLayout::kMono);
  const uint8_t luma[] = {235, 16};
  const quorvel::PicturePlanes planes{{luma, nullptr, nullptr}, {2, 0, 0}};
  std::vector<YcPixel> pixels(2);
  quorvel::SampleConverter(f).ToYc(planes, pixels.data());
  EXPECT_EQ(pixels[0], (YcPixel{4096, 0, 0}));
  EXPECT_EQ(pixels[1], (YcPixel{0, 0, 0}));
  quorvel::ReferenceSampleConverter(f).ToYc(planes, pixels.data());
  EXPECT_EQ(pixels[0], (YcPixel{4096, 0, 0}));
  EXPECT_EQ(pixels[1], (YcPixel{0, 0, 0}));
}

struct LayoutCase {
  const char* name;
  quorvel::ChromaLayout layout;
  int bits;
};

class EveryValueTest : public testing::TestWithParam<std::tuple<LayoutCase, bool>> {};

// A picture holding every sample value the bit depth has (16-bit words
// above 8 bits: any of the 65536) in every plane, converted to the filter's
// pixels and back with the luma clamped to 0..4095, as the filter leaves a
// pixel it does not smooth: every sample comes back as it was, outside the
// legal range included, whichever converter, padded or not, in place or not.
TEST_P(EveryValueTest, UntouchedPixelsComeBackBitIdentical) {
  const auto& [c, full] = GetParam();
  const uint32_t values = c.bits > 8 ? 65536 : 256;
  // An odd width, and rows enough for every value in luma.
  const int32_t width = 257, height = static_cast<int32_t>((values + 256) / 257);
  const quorvel::PictureFormat f =
      quorvel::MakePictureFormat(width, height, c.bits, full, c.layout);
  qvpicture::PictureBuffer input(f, {3, 16, 1});
  std::vector<uint8_t> samples(input.SampleBytes());
  const int bytes = f.bytesPerSample();
  for (size_t i = 0; i < samples.size() / bytes; ++i) {
    const uint32_t v = static_cast<uint32_t>(i * 40503u) % values;  // a permutation of the values
    samples[i * bytes] = static_cast<uint8_t>(v);
    if (bytes == 2) samples[i * bytes + 1] = static_cast<uint8_t>(v >> 8);
  }
  input.SetSamples(samples);

  const quorvel::ReferenceSampleConverter reference(f);
  const quorvel::SampleConverter best(f), scalar(f, quorvel::SampleConverter::Kernels::kScalar);
  std::vector<YcPixel> pixels(static_cast<size_t>(width) * height);
  reference.ToYc(input.planes(), pixels.data());
  for (YcPixel& p : pixels) p.y = std::clamp<int16_t>(p.y, 0, 4095);
  auto check = [&](const char* what, auto&& convert) {
    qvpicture::PictureBuffer out(f, {0, 5, 64});
    convert(input.planes(), out.mutablePlanes());
    EXPECT_EQ(out.Samples(), samples) << what;
    EXPECT_TRUE(out.PaddingIntact()) << what;
    qvpicture::PictureBuffer inPlace = input;
    convert(inPlace.planes(), inPlace.mutablePlanes());
    EXPECT_EQ(inPlace.Samples(), samples) << what << " in place";
  };
  check("reference",
        [&](const quorvel::PicturePlanes& in, const quorvel::MutablePicturePlanes& out) {
          reference.FromYc(in, pixels.data(), false, out);
        });
  check("best", [&](const quorvel::PicturePlanes& in, const quorvel::MutablePicturePlanes& out) {
    best.FromYc(in, pixels.data(), false, out);
  });
  check("scalar", [&](const quorvel::PicturePlanes& in, const quorvel::MutablePicturePlanes& out) {
    scalar.FromYc(in, pixels.data(), false, out);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Depths, EveryValueTest,
    testing::Combine(testing::Values(LayoutCase{"420", quorvel::ChromaLayout::k420, 8},
                                     LayoutCase{"411", quorvel::ChromaLayout::k411, 8},
                                     LayoutCase{"422p9", quorvel::ChromaLayout::k422, 9},
                                     LayoutCase{"444p10", quorvel::ChromaLayout::k444, 10},
                                     LayoutCase{"420p12", quorvel::ChromaLayout::k420, 12},
                                     LayoutCase{"mono14", quorvel::ChromaLayout::kMono, 14},
                                     LayoutCase{"420p16", quorvel::ChromaLayout::k420, 16}),
                     testing::Bool()),
    [](const testing::TestParamInfo<EveryValueTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_full" : "_limited");
    });

// The layouts' chroma planes, rounded up.
TEST(PictureFormat, LayoutsGiveTheirChromaPlanes) {
  using quorvel::ChromaLayout;
  struct Case {
    ChromaLayout layout;
    int32_t chromaWidth, chromaHeight;
    bool hasChroma;
  };
  // A 5 x 3 picture.
  const Case cases[] = {{ChromaLayout::k420, 3, 2, true},
                        {ChromaLayout::k422, 3, 3, true},
                        {ChromaLayout::k444, 5, 3, true},
                        {ChromaLayout::k411, 2, 3, true},
                        {ChromaLayout::kMono, 5, 3, false}};
  for (const Case& c : cases) {
    const quorvel::PictureFormat f = quorvel::MakePictureFormat(5, 3, 10, true, c.layout);
    SCOPED_TRACE(static_cast<int>(c.layout));
    EXPECT_EQ(f.hasChroma, c.hasChroma);
    if (f.hasChroma) {
      EXPECT_EQ(f.chromaWidth(), c.chromaWidth);
      EXPECT_EQ(f.chromaHeight(), c.chromaHeight);
      EXPECT_EQ(f.chromaRowBytes(), static_cast<size_t>(2 * c.chromaWidth));
    }
    EXPECT_EQ(f.bytesPerSample(), 2);
    EXPECT_EQ(f.lumaRowBytes(), 10u);
  }
}

}  // namespace
