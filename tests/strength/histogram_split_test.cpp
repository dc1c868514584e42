// SPDX-License-Identifier: BSD-2-Clause
// The best two-class split of a 16-bin histogram, with its tie-breaks.
#include "strength/histogram_split.h"

#include <gtest/gtest.h>

#include <bit>

#include "strength/strength_map.h"

using namespace quorvel;

namespace {

struct SplitCase {
  const char* name;
  std::vector<std::pair<int, int32_t>> bins;  // (bin, count)
  int32_t index;
  float variance;
};

class HistogramSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(HistogramSplitTest, IndexAndStoredVariance) {
  const SplitCase& c = GetParam();
  int32_t counts[16] = {};
  for (auto [bin, count] : c.bins) counts[bin] = count;
  float variance = -1.0f;
  EXPECT_EQ(HistogramSplit(counts, &variance), c.index);
  EXPECT_EQ(std::bit_cast<uint32_t>(variance), std::bit_cast<uint32_t>(c.variance)) << variance;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, HistogramSplitTest,
    testing::Values(
        // Equal candidates across the gap, stored exactly: the first stays.
        SplitCase{"TieStoredExactly", {{2, 10}, {12, 10}}, 2, 25.0f},
        // Equal candidates rounded down when stored: the last one wins.
        SplitCase{"TieRoundedDown", {{2, 1}, {12, 4}}, 11, 16.0f},
        SplitCase{"BinZeroStaysWithTheUpperClass", {{0, 10}, {1, 10}, {10, 20}}, 10, 9.1875f},
        SplitCase{"OneBin", {{5, 7}}, 0, 0.0f}, SplitCase{"OnlyBinZero", {{0, 9}}, 0, 0.0f},
        SplitCase{"OnlyBinFifteen", {{15, 3}}, 0, 0.0f}, SplitCase{"Empty", {}, 0, 0.0f},
        SplitCase{"NegativeTotal", {{3, -4}, {9, 1}}, 0, 0.0f},
        SplitCase{"Uniform",
                  {{0, 1},
                   {1, 1},
                   {2, 1},
                   {3, 1},
                   {4, 1},
                   {5, 1},
                   {6, 1},
                   {7, 1},
                   {8, 1},
                   {9, 1},
                   {10, 1},
                   {11, 1},
                   {12, 1},
                   {13, 1},
                   {14, 1},
                   {15, 1}},
                  6,
                  9.6000004f},
        // A 2 x 2 block with two pixels in bin 0 and two in bin 8.
        SplitCase{"TwoByTwoBlock", {{0, 2}, {8, 2}}, 8, 16.0f}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// With counts only in bins 0 and j, every k from j on gives the same
// p(0) p(j) j^2: the index is j unless that rounds down when stored.
TEST(HistogramSplit, BinsZeroAndJ) {
  for (int j = 1; j < 16; ++j) {
    for (int32_t a : {1, 2, 3, 7}) {
      for (int32_t b : {1, 2, 5, 9}) {
        int32_t counts[16] = {};
        counts[0] = a;
        counts[j] = b;
        float variance;
        const int32_t index = HistogramSplit(counts, &variance);
        // Lower class bin j, upper class bin 0 (mean exactly 0).
        const double p = b / static_cast<double>(a + b);
        const double lowerMean = (j * p) / p;
        const double v = ((1.0 - p) * (lowerMean * lowerMean)) * p;
        EXPECT_EQ(variance, static_cast<float>(v)) << j << " " << a << " " << b;
        EXPECT_EQ(index, static_cast<float>(v) < v ? 15 : j) << j << " " << a << " " << b;
      }
    }
  }
}

TEST(DarkThreshold, AllSixteenIndexes) {
  const int32_t expected[16] = {2304, 2150, 1996, 1843, 1689, 1536, 1382, 1228,
                                1075, 921,  768,  614,  460,  307,  153,  0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(DarkThreshold(k), expected[k]) << k;
}

}  // namespace
