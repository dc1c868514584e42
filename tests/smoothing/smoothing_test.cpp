// SPDX-License-Identifier: BSD-2-Clause
// The smoothing pass: the neighbourhood at the borders and both per-pixel rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "common/derived_thresholds.h"
#include "smoothing/neighbourhood.h"
#include "smoothing/pixel_rules.h"
#include "tests/test_support.h"

using namespace quorvel;

namespace {

using qvtest::Image;
using qvtest::WithOptions;

// --- Neighbourhood -------------------------------------------------------

TEST(Neighbourhood, RowsNearTheBorders) {
  const int32_t h = 10;
  // r, up1, down1, up2, down2
  const std::array<int32_t, 5> expected[] = {{0, 1, 1, 2, 2}, {1, 0, 2, 2, 3}, {2, 1, 3, 2, 4},
                                             {3, 2, 4, 1, 5}, {6, 5, 7, 4, 8}, {7, 6, 8, 5, 7},
                                             {8, 7, 9, 6, 7}, {9, 8, 8, 7, 7}};
  for (const auto& e : expected) {
    Neighbourhood n;
    NeighbourRows(e[0], h, n);
    EXPECT_EQ((std::array<int32_t, 5>{e[0], n.up1, n.down1, n.up2, n.down2}), e);
  }
  // Three rows: every row takes row 2 above and row 0 below at distance 2.
  for (int32_t r = 0; r < 3; ++r) {
    Neighbourhood n;
    NeighbourRows(r, 3, n);
    EXPECT_EQ(n.up2, 2);
    EXPECT_EQ(n.down2, 0);
  }
}

TEST(Neighbourhood, ColumnOffsetsNearTheBorders) {
  const int32_t w = 10;
  // c, left1, right1, left2, right2
  const std::array<int32_t, 5> expected[] = {{0, 1, 1, 2, 2},    {1, -1, 1, 2, 2},
                                             {2, -1, 1, -2, 2},  {7, -1, 1, -2, 2},
                                             {8, -1, 1, -2, -2}, {9, -1, -1, -2, -2}};
  for (const auto& e : expected) {
    Neighbourhood n;
    NeighbourOffsets(e[0], w, n);
    EXPECT_EQ((std::array<int32_t, 5>{e[0], n.left1, n.right1, n.left2, n.right2}), e);
  }
}

std::vector<std::pair<int32_t, int32_t>> Ring(int32_t r, int32_t c, int32_t w, int32_t h,
                                              int terms) {
  Neighbourhood n;
  NeighbourRows(r, h, n);
  NeighbourOffsets(c, w, n);
  const int32_t rows[5] = {r, n.up1, n.down1, n.up2, n.down2};
  const int32_t offsets[5] = {0, n.left1, n.right1, n.left2, n.right2};
  std::vector<std::pair<int32_t, int32_t>> ring;
  for (int i = 0; i < terms; ++i)
    ring.emplace_back(rows[kRingTerms[i].row], c + offsets[kRingTerms[i].column]);
  return ring;
}

TEST(Neighbourhood, TopLeftCornerRing) {
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 1}, {1, 0}, {1, 1},
                                                             {1, 1}, {1, 0}, {1, 1}, {1, 1}};
  EXPECT_EQ(Ring(0, 0, 6, 6, 8), expected);
}

TEST(Neighbourhood, RowTwoMeetsItselfAsTermFifteen) {
  const auto ring = Ring(2, 4, 9, 9, 24);
  EXPECT_EQ(ring[14], std::make_pair(2, 4));
  const auto bottom = Ring(6, 4, 9, 9, 24);
  EXPECT_EQ(bottom[19], std::make_pair(6, 4));
}

TEST(Neighbourhood, FourByThreeKeepsEveryTermInside) {
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c)
      for (auto [row, column] : Ring(r, c, 4, 3, 24)) {
        EXPECT_TRUE(row >= 0 && row < 3 && column >= 0 && column < 4) << r << "," << c;
      }
  // Three columns: column 1 would need columns 3 and -1, which the pass
  // brings back into the image.
  const auto ring = Ring(1, 1, 3, 3, 24);
  EXPECT_EQ(ring[8].second, 3);
  EXPECT_EQ(ring[9].second, -1);
  EXPECT_EQ(ClampInto(3, 3), 2);
  EXPECT_EQ(ClampInto(-1, 3), 0);
}

// --- Threshold-average mode -------------------------------------------------

constexpr float kThresholdCoefficient = 0.3125f;  // BlurThreshold 50, mode 2 off
constexpr float kWeightedCoefficient = 0.0625f;   // BlurThreshold 50, mode 2 on

template <size_t N>
std::array<int32_t, 24> RingOf(const std::array<int32_t, N>& values, int32_t rest = 0) {
  std::array<int32_t, 24> ring;
  ring.fill(rest);
  std::copy(values.begin(), values.end(), ring.begin());
  return ring;
}

TEST(ThresholdSmoothing, WorkedExamples) {
  const auto ring = RingOf<8>({1100, 1200, 900, 1700, 1000, 1050, 950, 1640});
  EXPECT_EQ(ThresholdSmoothLuma<false>(1000, 2048, ring.data(), kThresholdCoefficient), 1016);

  auto wide = ring;
  for (int i = 8; i < 24; ++i) wide[i] = i < 16 ? 1001 : 2000;
  EXPECT_EQ(ThresholdSmoothLuma<true>(1000, 2048, wide.data(), kThresholdCoefficient), 1010);

  for (int32_t s : {4093, 4096, 5000, 8188})
    EXPECT_EQ(ThresholdSmoothLuma<true>(1000, s, wide.data(), kThresholdCoefficient), 1000) << s;

  // The exact quotient would be 254; evaluated in double it falls just below.
  const auto near = RingOf<8>({272, 272, 273, 500, 600, 700, 800, 900});
  EXPECT_EQ(ThresholdSmoothLuma<false>(187, 3216, near.data(), kThresholdCoefficient), 253);
}

TEST(ThresholdSmoothing, DifferenceLimit) {
  const std::pair<int32_t, int32_t> table[] = {{1, 1279},  {1024, 960}, {2048, 640}, {3072, 320},
                                               {4000, 30}, {4092, 1},   {4093, 0},   {8188, 0}};
  for (auto [s, n] : table) EXPECT_EQ(DifferenceLimit(s, kThresholdCoefficient), n) << s;
  // BlurThreshold 1: the coefficient lies just below 0.00625, so 160 x it
  // stays below 1.
  EXPECT_EQ(DifferenceLimit(3936, std::bit_cast<float>(0x3BCCCCCCu)), 0);
  // A coefficient from a slider far out of range saturates instead of
  // overflowing: every difference, or none, is accepted.
  EXPECT_EQ(DifferenceLimit(1, 6.25e6f), 4096);
  EXPECT_EQ(DifferenceLimit(1, -6.25e6f), -1);
}

TEST(ThresholdSmoothing, NeighbourAtExactlyTheLimitIsRejected) {
  // S = 2048: limit 640.
  auto at = RingOf<1>({1640}, 4000);
  EXPECT_EQ(ThresholdSmoothLuma<false>(1000, 2048, at.data(), kThresholdCoefficient), 1000);
  auto inside = RingOf<1>({1639}, 4000);
  EXPECT_EQ(ThresholdSmoothLuma<false>(1000, 2048, inside.data(), kThresholdCoefficient), 1319);
}

TEST(ThresholdSmoothing, FlatAreas) {
  std::array<int32_t, 24> flat;
  flat.fill(1001);
  EXPECT_EQ(ThresholdSmoothLuma<false>(1001, 2048, flat.data(), kThresholdCoefficient), 1001);
  // Halving the 5x5 terms rounds an odd value down.
  EXPECT_EQ(ThresholdSmoothLuma<true>(1001, 2048, flat.data(), kThresholdCoefficient), 1000);
  flat.fill(1000);
  EXPECT_EQ(ThresholdSmoothLuma<true>(1000, 2048, flat.data(), kThresholdCoefficient), 1000);
  // A limit of 1 admits only equal terms.
  auto mixed = RingOf<4>({1000, 1000, 1001, 999}, 1000);
  EXPECT_EQ(ThresholdSmoothLuma<false>(1000, 4092, mixed.data(), kThresholdCoefficient), 1000);
}

// --- Weighted mode ----------------------------------------------------------

TEST(WeightedSmoothing, FlatArea) {
  std::array<int32_t, 24> flat;
  flat.fill(1000);
  EXPECT_EQ(WeightedSmoothLuma<false>(1000, 2000, flat.data(), kWeightedCoefficient), 1000);
  EXPECT_EQ(WeightedSmoothLuma<true>(1000, 2000, flat.data(), kWeightedCoefficient), 1000);
}

TEST(WeightedSmoothing, VerticalEdge) {
  // Terms in the columns right1 and right2 read 3000.
  std::array<int32_t, 24> ring;
  for (int i = 0; i < 24; ++i) {
    const uint8_t column = kRingTerms[i].column;
    ring[i] = column == 2 || column == 4 ? 3000 : 1000;
  }
  EXPECT_EQ(WeightedSmoothLuma<false>(1000, 4095, ring.data(), kWeightedCoefficient), 1072);
  EXPECT_EQ(WeightedSmoothLuma<true>(1000, 4095, ring.data(), kWeightedCoefficient), 1125);
  EXPECT_EQ(WeightedSmoothLuma<false>(1000, 2000, ring.data(), kWeightedCoefficient), 1040);
  EXPECT_EQ(WeightedSmoothLuma<true>(1000, 2000, ring.data(), kWeightedCoefficient), 1077);
}

TEST(WeightedSmoothing, TruncationJustBelowAWholeNumber) {
  std::array<int32_t, 24> flat;
  flat.fill(7);
  EXPECT_EQ(WeightedSmoothLuma<false>(7, 27, flat.data(), kWeightedCoefficient), 6);
  EXPECT_EQ(WeightedSmoothLuma<true>(7, 27, flat.data(), kWeightedCoefficient), 6);
  // Coefficient 0: only the centre weight, (3 x K) / K = 2.9999999999999996.
  flat.fill(3);
  EXPECT_EQ(WeightedSmoothLuma<true>(3, 177, flat.data(), 0.0f), 2);
}

TEST(WeightedSmoothing, SinglePrecisionSumsDecideFlatAreasAtLowThreshold) {
  devhost::Settings s = WithOptions("--blur-threshold=1");
  const float coefficient = DeriveThresholds(s.tracks.data(), s.checks.data()).blurCoefficient;
  std::array<int32_t, 24> flat;
  flat.fill(1000);
  EXPECT_EQ(WeightedSmoothLuma<false>(1000, 2000, flat.data(), coefficient), 999);
  EXPECT_EQ(WeightedSmoothLuma<true>(1000, 2000, flat.data(), coefficient), 1000);
}

TEST(WeightedSmoothing, LargestDifferenceStillCountsALittle) {
  std::array<int32_t, 24> ring;
  ring.fill(4095);
  // A neighbour 4095 away keeps a tiny positive weight: no division by 0 and
  // the result never exceeds the largest value taking part.
  EXPECT_EQ(WeightedSmoothLuma<true>(0, 8188, ring.data(), kWeightedCoefficient), 0);
  // Neighbours at 0 around a pixel of 4095 keep a tiny weight, enough to
  // pull it just below 4095.
  EXPECT_EQ(WeightedSmoothLuma<true>(4095, 8188, RingOf<1>({4095}).data(), kWeightedCoefficient),
            4094);
}

// --- The pass over whole frames ----------------------------------------------

class SmoothingPassTest : public testing::TestWithParam<const char*> {};

TEST_P(SmoothingPassTest, ChromaCopiedAndLumaWithinItsNeighbours) {
  // Grain within one luma bin above the skin tones: every block is flat and
  // strengths lie below 4096, so both modes smooth.
  const Image in = qvtest::NoiseImage(41, 23, 17, 3100, 3300, 900);
  const Image out = qvtest::RunOnce(in, WithOptions(std::string("--interlace=0 ") + GetParam()));
  int changed = 0;
  for (int32_t r = 0; r < in.height; ++r)
    for (int32_t c = 0; c < in.width; ++c) {
      const YcPixel& a = in.at(r, c);
      const YcPixel& b = out.at(r, c);
      ASSERT_EQ(a.cb, b.cb);
      ASSERT_EQ(a.cr, b.cr);
      int lo = a.y, hi = a.y;
      for (int32_t dr = -2; dr <= 2; ++dr)
        for (int32_t dc = -2; dc <= 2; ++dc) {
          const int32_t rr = std::clamp(r + dr, 0, in.height - 1);
          const int32_t cc = std::clamp(c + dc, 0, in.width - 1);
          lo = std::min<int>(lo, in.at(rr, cc).y);
          hi = std::max<int>(hi, in.at(rr, cc).y);
        }
      ASSERT_GE(b.y, lo - 1);
      ASSERT_LE(b.y, hi);
      changed += a.y != b.y;
    }
  EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SmoothingPassTest,
                         testing::Values("", "--blur5x5=0", "--blur-mode2=0",
                                         "--blur-mode2=0 --blur5x5=0", "--blur5x5=2",
                                         "--blur-mode2=2"));

TEST(SmoothingPass, ModeCheckBoxesCountOnlyWhenExactlyOne) {
  const Image in = qvtest::NoiseImage(30, 20, 4, 0, 1500);
  // --blur-mode2=2 leaves the 0.2 factor out and selects the first mode.
  EXPECT_EQ(qvtest::RunOnce(in, WithOptions("--blur-mode2=2")),
            qvtest::RunOnce(in, WithOptions("--blur-mode2=0")));
  EXPECT_EQ(qvtest::RunOnce(in, WithOptions("--blur5x5=-1")),
            qvtest::RunOnce(in, WithOptions("--blur5x5=0")));
}

TEST(SmoothingPass, BlurThresholdZeroLeavesTheFirstModeUnchanged) {
  Image in = qvtest::NoiseImage(30, 20, 8, -50, 1500);
  const Image out = qvtest::RunOnce(in, WithOptions("--blur-threshold=0 --blur-mode2=0"));
  for (YcPixel& p : in.pixels) p.y = std::max<int16_t>(p.y, 0);
  EXPECT_EQ(out, in);
}

// Frames below the sizes where every ring term lies inside: positions
// outside are brought back in, and nothing outside the image is read (the
// images are allocated exactly, so the sanitizer build catches any stray read).
TEST(SmoothingPass, TinyFramesStayInsideTheImage) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 3},
                                               {3, 4}, {4, 3}, {2, 9}, {9, 2}};
  for (const char* mode : {"--blur-mode2=1", "--blur-mode2=0"}) {
    for (auto [w, h] : sizes) {
      std::vector<std::vector<int16_t>> rows(h, std::vector<int16_t>(w, 1000));
      rows[0][0] = 1040;
      const Image in = qvtest::LumaImage(rows);
      const Image out = qvtest::RunOnce(in, WithOptions(std::string("--blur5x5=1 ") + mode));
      for (const YcPixel& p : out.pixels) {
        EXPECT_GE(p.y, 999) << w << "x" << h << " " << mode;
        EXPECT_LE(p.y, 1040) << w << "x" << h << " " << mode;
      }
      if (w >= 2 && h >= 2) {
        EXPECT_FALSE(out == in) << w << "x" << h << " " << mode;
      }
    }
  }
}

}  // namespace
