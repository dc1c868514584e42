// SPDX-License-Identifier: BSD-2-Clause
// The strength map, seen through the strength view of whole frames.
#include <gtest/gtest.h>

#include <string>

#include "devhost/dev_host.h"
#include "tests/test_support.h"

using namespace quorvel;

namespace {

using qvtest::Image;
using qvtest::LumaImage;
using qvtest::LumaOf;
using qvtest::WithOptions;

// Turns the map into something a test can read: with the strength view on, the luma of the output
// frame is the strength of each pixel. The caller's options are appended to the fixed ones, so
// they need no leading space.
Image StrengthView(const Image& in, std::string options) {
  return qvtest::RunOnce(in, WithOptions("--show-strength=1 --interlace=0 " + options));
}

TEST(StrengthMap, SixBySixWorkedExample) {
  // Luma 300 is bin 1 and 3000 is bin 11, so the 2 x 2 block holding the bright pixel has variance
  // 0.1875 x 100 = 18.75, over the default limit of 10, and gets 0. The other blocks are flat and
  // dark. Where the 3 x 3 neighbourhood holds the bright pixel, the erosion clears the mask and
  // the strength is (3795 x 4095) >> 11 = 7588. The rest keep the mask and get half, >> 12 = 3794.
  std::vector<std::vector<int16_t>> rows(6, std::vector<int16_t>(6, 300));
  rows[2][2] = 3000;
  const Image out = StrengthView(LumaImage(rows), "");
  const std::vector<std::vector<int16_t>> expected = {
      {3794, 3794, 3794, 3794, 3794, 3794}, {3794, 7588, 7588, 7588, 3794, 3794},
      {3794, 7588, 0, 0, 3794, 3794},       {3794, 7588, 0, 0, 3794, 3794},
      {3794, 3794, 3794, 3794, 3794, 3794}, {3794, 3794, 3794, 3794, 3794, 3794}};
  EXPECT_EQ(LumaOf(out), expected);
  for (const YcPixel& p : out.pixels) {
    EXPECT_EQ(p.cb, 0);
    EXPECT_EQ(p.cr, 0);
  }
}

TEST(StrengthMap, StrengthViewHasZeroChromaAndTheMapAsLuma) {
  // The chroma is far from zero on purpose, so that a view passing the input's chroma through
  // would fail.
  Image in(8, 6, YcPixel{0, 300, -400});
  const Image out = StrengthView(in, "");
  for (const YcPixel& p : out.pixels) EXPECT_TRUE(p == (YcPixel{4094, 0, 0}));
}

// One frame of a single luma with zero chroma, and the strength expected at every pixel of it.
struct UniformCase {
  int16_t y;
  const char* options;
  int16_t strength;
};

class UniformFrameTest : public testing::TestWithParam<UniformCase> {};

// One bin: split index 0, threshold 2304, every block flat.
TEST_P(UniformFrameTest, Strength) {
  const UniformCase& c = GetParam();
  const Image out = StrengthView(Image(16, 8, YcPixel{c.y, 0, 0}), c.options);
  for (const YcPixel& p : out.pixels) ASSERT_EQ(p.y, c.strength);
}

// Zero chroma lies inside the skin bounds, so 2048 gives 0 by default and (2047 x 4095) >> 12 =
// 2046 with protection at 0 or 2. A limit of 0 makes nothing flat, since even variance 0 is not
// below it. Luma outside 0 to 4095 acts as the nearest end: -5 gives the 4094 of black, 5000 the 0
// of white.
INSTANTIATE_TEST_SUITE_P(Frames, UniformFrameTest,
                         testing::Values(UniformCase{0, "", 4094}, UniformCase{4095, "", 0},
                                         UniformCase{2048, "", 0},
                                         UniformCase{2048, "--skin-protect=0", 2046},
                                         UniformCase{2048, "--skin-protect=2", 2046},
                                         UniformCase{0, "--low-diff-threshold=0", 0},
                                         UniformCase{-5, "", 4094}, UniformCase{5000, "", 0}));

// Dark pixels '#' (2304, at the threshold of a one-bin frame) and bright ones
// '.' (2310, the same bin, so every block is flat). Expected: 'K' a mask
// pixel kept by the erosion, 'E' one eroded, '.' not in the mask.
void ExpectErosion(const std::vector<std::string>& mask, const std::vector<std::string>& expected) {
  std::vector<std::vector<int16_t>> rows;
  for (const std::string& line : mask) {
    rows.emplace_back();
    for (char ch : line) rows.back().push_back(ch == '#' ? 2304 : 2310);
  }
  // Both lumas lie between the skin bounds 1400 and 3000, so protection could zero the strengths
  // that tell the classes apart.
  const Image out = StrengthView(LumaImage(rows), "--skin-protect=0");
  std::vector<std::string> got;
  for (int32_t r = 0; r < out.height; ++r) {
    got.emplace_back();
    for (int32_t c = 0; c < out.width; ++c) {
      const int16_t s = out.at(r, c).y;
      // For 2304, (1791 x 4095) >> 12 = 1790 where the mask is kept and >> 11 = 3581 where it was
      // eroded. For 2310, (1785 x 4095) >> 11 = 3569. A '?' matches no expected string, so any
      // other strength fails the test.
      got.back().push_back(s == 1790 ? 'K' : s == 3581 ? 'E' : s == 3569 ? '.' : '?');
    }
  }
  EXPECT_EQ(got, expected);
}

TEST(StrengthMapErosion, ThinBandsVanishExceptOnTheBorder) {
  // Being on the border does not by itself save a pixel: the lone column 4 is cleared in rows 0
  // and 5 too, while column 0, with mask beside it, stays.
  ExpectErosion({"##..#...", "##..#...", "##..#...", "##..#...", "##..#...", "##..#..."},
                {"KE..E...", "KE..E...", "KE..E...", "KE..E...", "KE..E...", "KE..E..."});
  ExpectErosion({"........", "########", "########", "........", "........", "........"},
                {"........", "EEEEEEEE", "EEEEEEEE", "........", "........", "........"});
}

TEST(StrengthMapErosion, CornersAreNeverCleared) {
  ExpectErosion({"#......#", "........", "........", "#......#"},
                {"K......K", "........", "........", "K......K"});
}

TEST(StrengthMapErosion, MaskOfExactlyRowZeroSurvives) {
  // Row 0 stays although row 1 below it is off the mask, whereas a band one pixel thick inside the
  // frame vanishes.
  ExpectErosion({"########", "........", "........", "........"},
                {"KKKKKKKK", "........", "........", "........"});
}

TEST(StrengthMapErosion, InteriorKeepsOnlyWhereTheWhole3x3IsMask) {
  // Only the outer ring of the 5 x 4 patch goes. The decisions must read the mask as it was before
  // the erosion: clearing in place would let the loss at (1, 1) spread to (2, 2) and onwards.
  ExpectErosion({"........", ".#####..", ".#####..", ".#####..", ".#####..", "........"},
                {"........", ".EEEEE..", ".EKKKE..", ".EKKKE..", ".EEEEE..", "........"});
}

// Two pixels in bin 0 and two in bin 8 give a block variance of exactly 16.
TEST(StrengthMap, FlatLimitAtSixteen) {
  // Luma 2048 can count as skin, so both runs switch protection off. Otherwise a 0 in the bottom
  // row would not prove that the block is not flat.
  const Image in = LumaImage({{0, 0}, {2048, 2048}});
  const Image notFlat = StrengthView(in, "--low-diff-threshold=80 --skin-protect=0");
  const Image flat = StrengthView(in, "--low-diff-threshold=81 --skin-protect=0");
  EXPECT_EQ(LumaOf(notFlat), (std::vector<std::vector<int16_t>>{{0, 0}, {0, 0}}));
  // Split index 8 gives threshold 1075: the top row is dark, the bottom is
  // flat only: (2047 x 4095) >> 11.
  EXPECT_EQ(LumaOf(flat), (std::vector<std::vector<int16_t>>{{4094, 4094}, {4093, 4093}}));
}

// Frames of 20 pixels, luma 700 (bin 2) and 3100 (bin 12). 10 and 10 split
// at index 2 (threshold 1996), so 700 is dark; 4 and 16 split at index 11
// (threshold 614), so it is not. The corner pixel shows which.
TEST(StrengthMap, SplitIndexTieBreakChoosesTheDarkThreshold) {
  const std::vector<std::vector<int16_t>> tenAndTen = {{700, 700, 700, 700, 700},
                                                       {700, 700, 700, 700, 700},
                                                       {3100, 3100, 3100, 3100, 3100},
                                                       {3100, 3100, 3100, 3100, 3100}};
  const std::vector<std::vector<int16_t>> fourAndSixteen = {{700, 700, 3100, 3100, 3100},
                                                            {700, 700, 3100, 3100, 3100},
                                                            {3100, 3100, 3100, 3100, 3100},
                                                            {3100, 3100, 3100, 3100, 3100}};
  // 3395 is 4095 - 700. The dark corner gives 3394 and the flat one 6788. The corner suits this
  // check because its own 2 x 2 block is all 700, hence flat, and the erosion never clears a
  // corner.
  const int16_t darkCorner = (3395 * 4095) >> 12;
  const int16_t flatOnly = (3395 * 4095) >> 11;
  EXPECT_EQ(StrengthView(LumaImage(tenAndTen), "").at(0, 0).y, darkCorner);
  EXPECT_EQ(StrengthView(LumaImage(fourAndSixteen), "").at(0, 0).y, flatOnly);
}

struct SkinCase {
  int16_t y, cb, cr;
  // Whether the default skin protection brings the strength down to 0.
  bool cleared;
};

class SkinTest : public testing::TestWithParam<SkinCase> {};

TEST_P(SkinTest, BoundsAreExclusive) {
  const SkinCase& c = GetParam();
  Image in(4, 4, YcPixel{c.y, c.cb, c.cr});
  const int16_t strength = StrengthView(in, "").at(1, 1).y;
  EXPECT_EQ(strength == 0, c.cleared) << strength;
  // Without protection the same pixel has some strength, so a 0 above can come only from the skin
  // test.
  EXPECT_NE(StrengthView(in, "--skin-protect=0").at(1, 1).y, 0);
}

// The first two cases sit one step inside all three lower and all three upper bounds. Each of the
// others puts a single component exactly on a bound, which is enough to leave the pixel
// unprotected.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SkinTest,
    testing::Values(SkinCase{1401, -679, -49, true}, SkinCase{2999, 279, 599, true},
                    SkinCase{1400, 0, 0, false}, SkinCase{3000, 0, 0, false},
                    SkinCase{2000, 0, -50, false}, SkinCase{2000, 0, 600, false},
                    SkinCase{2000, -680, 0, false}, SkinCase{2000, 280, 0, false}));

// Cells outside whole blocks are never flat, in every frame, whatever an
// earlier frame of another size left in the buffers.
TEST(StrengthMap, RemainderStripsHaveStrengthZero) {
  for (int range = 0; range <= 2; ++range) {
    const int n = 2 << range;
    // One host runs both frames, so its buffers still hold the full-strength map of the first when
    // the smaller frame arrives.
    devhost::DevHost host;
    host.SetSettings(
        WithOptions("--show-strength=1 --interlace=0 --low-diff-range=" + std::to_string(range)));
    host.Start();
    const int32_t stride = 4 * n;
    const Image whole(4 * n, 4 * n, YcPixel{0, 0, 0});
    for (const YcPixel& p : host.RunFrame(whole, stride).pixels) ASSERT_EQ(p.y, 4094);
    // Three whole blocks and one spare column across, two whole blocks and n - 1 spare rows down.
    // For n = 2 that is 7 x 5, with column 6 and row 4 expected to be 0.
    const Image partial(3 * n + 1, 2 * n + n - 1, YcPixel{0, 0, 0});
    const Image out = host.RunFrame(partial, stride);
    for (int32_t r = 0; r < partial.height; ++r)
      for (int32_t c = 0; c < partial.width; ++c) {
        const bool inBlock = r < 2 * n && c < 3 * n;
        ASSERT_EQ(out.at(r, c).y, inBlock ? 4094 : 0) << n << " " << r << " " << c;
      }
  }
}

TEST(StrengthMap, BlockSizeOutsideTheSliderTakesTheNearestEnd) {
  const Image in = qvtest::NoiseImage(37, 29, 21, 0, 1200);
  const Image two = StrengthView(in, "--low-diff-range=0");
  const Image eight = StrengthView(in, "--low-diff-range=2");
  // The two ends must differ on this image, or the equalities below would hold whichever end was
  // taken.
  EXPECT_FALSE(two == eight);
  EXPECT_EQ(StrengthView(in, "--low-diff-range=-3"), two);
  EXPECT_EQ(StrengthView(in, "--low-diff-range=4"), eight);
}

}  // namespace
