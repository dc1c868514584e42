// SPDX-License-Identifier: BSD-2-Clause
// Frames far beyond the start-up work buffers (860 x 580): the buffers grow
// to fit, and the frame comes out as the filter gives it at any size.
#include <gtest/gtest.h>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "tests/hardening/frames.h"

using namespace quorvel;

namespace {

using devhost::Image;
using devhost::Settings;
using qvhard::BandTile;
using qvhard::DifferingPixels;
using qvhard::Tiled;

Settings DefaultsWith(std::initializer_list<std::pair<int, int32_t>> checks,
                      std::initializer_list<std::pair<int, int32_t>> tracks = {}) {
  Settings s = devhost::DefaultSettings();
  for (auto [index, value] : checks) s.checks[index] = value;
  for (auto [index, value] : tracks) s.tracks[index] = value;
  return s;
}

struct TiledCase {
  const char* name;
  Settings settings;
};
void PrintTo(const TiledCase& c, std::ostream* os) {
  *os << c.name;
}

class TiledFrame : public testing::TestWithParam<TiledCase> {};

// A 3840 x 2160 frame made of 16 x 10 copies of a tile. The tile's sides are
// multiples of the largest block size, so the blocks line up, and the frame's
// histogram is the tile's times 160, so the dark threshold is the same. Away
// from a tile's edges a pixel sees exactly what it sees in the tile alone, so
// its output must be the same: two columns in, and three rows, since rows 0
// and height - 1 never serve as a neighbour two rows away.
TEST_P(TiledFrame, MatchesTheTileAwayFromItsEdges) {
  const Settings& settings = GetParam().settings;
  const Image tile = BandTile(240, 216, 7);
  const Image big = Tiled(tile, 16, 10);
  ASSERT_EQ(big.width, 3840);
  ASSERT_EQ(big.height, 2160);

  devhost::DevHost host;
  host.SetSettings(settings);
  host.Start();
  const Image tileOut = host.RunFrame(tile);
  ASSERT_GT(DifferingPixels(tileOut, tile), tile.pixels.size() / 10) << "the tile is filtered";

  const Image bigOut = host.RunFrame(big);
  EXPECT_TRUE(host.lastReport().exchanged);
  EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  EXPECT_GE(ModuleInstance().buffers.pixelCapacity, size_t{3840} * 2160);
  EXPECT_GE(ModuleInstance().buffers.lineCapacity, size_t{3840});
  EXPECT_GE(ModuleInstance().buffers.columnCapacity, size_t{2160});

  constexpr int32_t kRowMargin = 3, kColumnMargin = 2;
  size_t mismatches = 0;
  for (int32_t r = 0; r < big.height; ++r) {
    const int32_t tr = r % tile.height;
    if (tr < kRowMargin || tr >= tile.height - kRowMargin) continue;
    for (int32_t c = 0; c < big.width; ++c) {
      const int32_t tc = c % tile.width;
      if (tc < kColumnMargin || tc >= tile.width - kColumnMargin) continue;
      if (!(bigOut.at(r, c) == tileOut.at(tr, tc)) && ++mismatches <= 5)
        ADD_FAILURE() << "pixel (" << r << ", " << c << ") differs from the tile's";
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TiledFrame,
    testing::Values(TiledCase{"WeightedWith5x5", DefaultsWith({{kInterlace, 0}})},
                    TiledCase{"ThresholdAverage3x3Blocks8",
                              DefaultsWith({{kInterlace, 0}, {kBlurMode2, 0}, {kBlur5x5, 0}},
                                           {{kLowDiffRange, 2}, {kBlurThreshold, 80}})},
                    TiledCase{"StrengthViewBlocks4NoSkinProtect",
                              DefaultsWith({{kInterlace, 0}, {kShowStrength, 1}, {kSkinProtect, 0}},
                                           {{kLowDiffRange, 1}})}),
    [](const testing::TestParamInfo<TiledCase>& info) { return std::string(info.param.name); });

// 8192 x 4320 with the default settings (interlace stage on), first unpadded
// and then with rows of 8256 pixels, which makes the buffers grow a second
// time: both runs give the same frame, filtered, with the padding untouched.
TEST(LargeFrame, GrowsTwiceAndGivesTheSameFrameAtEitherStride) {
  const Image frame = Tiled(BandTile(256, 216, 11), 32, 20);
  ASSERT_EQ(frame.width, 8192);
  ASSERT_EQ(frame.height, 4320);

  devhost::DevHost host;
  host.SetIsSavingAnswer(1);
  host.Start();
  const Image unpadded = host.RunFrame(frame);
  EXPECT_TRUE(host.lastReport().exchanged);
  const size_t firstCapacity = ModuleInstance().buffers.pixelCapacity;
  EXPECT_GE(firstCapacity, size_t{8192} * 4320);
  EXPECT_GE(ModuleInstance().buffers.columnCapacity, size_t{4320});
  EXPECT_GT(DifferingPixels(unpadded, frame), frame.pixels.size() / 10) << "the frame is filtered";

  const Image padded = host.RunFrame(frame, 8256);
  EXPECT_TRUE(host.lastReport().exchanged);
  EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  EXPECT_GE(ModuleInstance().buffers.pixelCapacity, size_t{8256} * 4320);
  EXPECT_GT(ModuleInstance().buffers.pixelCapacity, firstCapacity);
  EXPECT_EQ(DifferingPixels(padded, unpadded), 0u);
}

// At 3840 x 2160 the fast path, on all its threads and at the best level the
// CPU has, gives what the scalar reference stages give: a frame judged
// interlaced on its comb count alone (the comb rows of the tiles; the noise
// bands would withdraw the judgement in the two-pass check), padded rows,
// every stage at once.
TEST(LargeFrame, FastPathEqualsTheReferenceAtUltraHd) {
  const Image frame = Tiled(BandTile(240, 216, 13), 16, 10);
  ASSERT_FALSE(ModuleInstance().options.referenceStages);
  Image fast, reference;
  {
    devhost::DevHost host;
    host.SetCheck(kInterlaceTwoPass, 0);
    host.SetCheck(kShowInterlace, 1);
    host.Start();
    ASSERT_EQ(host.RunFrame(frame).at(0, 0).cr, 2047) << "the frame is judged interlaced";
    host.SetCheck(kShowInterlace, 0);
    host.Update();
    fast = host.RunFrame(frame, 3848);
    EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  }
  UseReferenceStagesForHost(true);
  {
    devhost::DevHost host;
    host.SetCheck(kInterlaceTwoPass, 0);
    host.Start();
    reference = host.RunFrame(frame, 3848);
  }
  UseReferenceStagesForHost(false);
  EXPECT_GT(DifferingPixels(reference, frame), frame.pixels.size() / 10) << "the frame is filtered";
  EXPECT_EQ(DifferingPixels(fast, reference), 0u);
}

// The interlace view of even rows 0 and odd rows 4095 at 3840 x 2160: every
// column counts 2154 combs of 8190, in rows 3 to 2156, and the red tint marks
// the frame interlaced. The comb map of the grown buffers is read back whole.
TEST(LargeFrame, InterlaceViewOfStripesAtUltraHd) {
  Image stripes(3840, 2160);
  for (int32_t r = 1; r < stripes.height; r += 2)
    for (int32_t c = 0; c < stripes.width; ++c) stripes.at(r, c).y = 4095;
  devhost::DevHost host;
  host.SetCheck(kShowInterlace, 1);
  host.Start();
  const Image view = host.RunFrame(stripes, 3843);
  EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  size_t wrong = 0;
  for (int32_t r = 0; r < view.height; ++r) {
    const int16_t comb = r >= 3 && r <= view.height - 4 ? 8190 : 0;
    for (int32_t c = 0; c < view.width; ++c) {
      const YcPixel expected{comb, 0, 2047};
      if (!(view.at(r, c) == expected) && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << r << ", " << c << ") is " << view.at(r, c).y << ", "
                      << view.at(r, c).cb << ", " << view.at(r, c).cr;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
