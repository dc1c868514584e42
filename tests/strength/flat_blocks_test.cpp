// SPDX-License-Identifier: BSD-2-Clause
// The tables that decide the flatness of blocks without a histogram split
// per block, entry by entry against the split itself: every key of 2 x 2
// blocks, every block of one or two bins of 4 x 4 and 8 x 8, and the cache
// of variances for the other blocks, at flat limits about the variances
// that small blocks have.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "strength/block_flatness.h"
#include "strength/histogram_split.h"
#include "strength/strength_rows.h"
#include "tests/kernels/row_fixtures.h"

using namespace quorvel;

namespace {

using qvspeed::Random;

// 0 (nothing flat), either side of the variance of a 2 x 2 block of three
// samples in one bin and one in the next (0.1875), the default (10), 16 and
// just above it, and a limit every block is under.
constexpr float kLimits[] = {0.0f, 0.1875f, 0.19f, 10.0f, 16.0f, 16.2f, 1e9f};

float Variance(const int32_t counts[16]) {
  float v;
  HistogramSplit(counts, &v);
  return v;
}

TEST(FlatBlocks, EveryKeyOf2x2BlocksIsTheHistogramSplitsDecision) {
  const auto tables = std::make_unique<FlatTables>();
  for (float limit : kLimits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    PrepareFlatBlocks(*tables, 2, limit);
    const FlatKeys2x2& keys = tables->keys2x2;
    bool anyFlat = false;
    // Whether every key of each span of bins (greatest minus least) is flat.
    bool spanAllFlat[16];
    for (bool& b : spanAllFlat) b = true;
    for (int32_t key = 0; key < 65536; ++key) {
      int32_t counts[16] = {};
      int32_t low = 15, high = 0;
      for (int k = 0; k < 4; ++k) {
        const int32_t bin = (key >> (4 * k)) & 15;
        ++counts[bin];
        low = bin < low ? bin : low;
        high = bin > high ? bin : high;
      }
      const bool flat = Variance(counts) < limit;
      ASSERT_EQ(FlatKey2x2(keys, static_cast<uint16_t>(key)), flat) << "key " << key;
      anyFlat = anyFlat || flat;
      spanAllFlat[high - low] = spanAllFlat[high - low] && flat;
    }
    EXPECT_EQ(keys.anyFlat, anyFlat);
    // The span up to which every key is flat, and no further.
    int32_t span = -1;
    while (span < 15 && spanAllFlat[span + 1]) ++span;
    EXPECT_EQ(keys.flatSpan, span);
  }
}

TEST(FlatBlocks, BlocksOfOneOrTwoBinsAreTheHistogramSplitsDecision) {
  const auto tables = std::make_unique<FlatTables>();
  for (int32_t n : {4, 8}) {
    for (float limit : kLimits) {
      SCOPED_TRACE("n " + std::to_string(n) + ", limit " + std::to_string(limit));
      PrepareFlatBlocks(*tables, n, limit);
      const FlatRanges& ranges = tables->ranges[n == 8];
      const int32_t samples = n * n;
      for (int a = 0; a < 16; ++a) {
        int32_t one[16] = {};
        one[a] = samples;
        const BlockBinRange oneBin{static_cast<uint8_t>(a), static_cast<uint8_t>(a),
                                   static_cast<uint8_t>(samples), static_cast<uint8_t>(samples)};
        ASSERT_EQ(FlatByRange(ranges, n, oneBin), Variance(one) < limit ? 1 : 0) << "bin " << a;
        for (int b = a + 1; b < 16; ++b) {
          for (int32_t low = 1; low < samples; ++low) {
            int32_t counts[16] = {};
            counts[a] = low;
            counts[b] = samples - low;
            const BlockBinRange two{static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                    static_cast<uint8_t>(low), static_cast<uint8_t>(samples - low)};
            ASSERT_EQ(FlatByRange(ranges, n, two), Variance(counts) < limit ? 1 : 0)
                << "bins " << a << " and " << b << ", " << low << " in the first";
            // A third bin between them leaves the decision to the histogram.
            if (low > 1 && b > a + 1) {
              const BlockBinRange three{two.low, two.high, static_cast<uint8_t>(low - 1),
                                        two.highCount};
              ASSERT_EQ(FlatByRange(ranges, n, three), -1);
            }
          }
        }
      }
    }
  }
}

TEST(FlatBlocks, TheCacheOfVariancesGivesTheSplitsVariance) {
  // Few distinct histograms, so that the cache hits, and entries that share
  // a slot, so that it must tell them apart.
  Random random(61);
  FlatnessMemo memo;
  ClearFlatnessMemo(memo);
  int32_t shapes[64][16] = {};
  for (auto& counts : shapes) {
    int32_t left = 64;
    while (left > 0) {
      const int32_t take = random.In(1, left);
      counts[random.In(0, 15)] += take;
      left -= take;
    }
  }
  for (int i = 0; i < 20000; ++i) {
    const int32_t* counts = shapes[random.In(0, 63)];
    const float expected = Variance(counts);
    const float got = BlockVariance(counts, memo);
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "histogram " << i;
  }
  // Counts up to 255 in any bin.
  for (int i = 0; i < 2000; ++i) {
    int32_t counts[16] = {};
    for (int k = random.In(1, 4); k > 0; --k) counts[random.In(0, 15)] = random.In(0, 255);
    const float expected = Variance(counts);
    const float got = BlockVariance(counts, memo);
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "histogram " << i;
  }
}

}  // namespace
