// SPDX-License-Identifier: BSD-2-Clause
// Flatness of the blocks of the flatness map without a histogram split per
// block: the split's variance depends only on the block's histogram, so it is
// looked up where it was worked out before, by the scalar split itself.
#pragma once

#include <cstdint>

#include "strength/strength_rows.h"

namespace quorvel {

// Sets `flatSpan` and `anyFlat` from the bits.
void DescribeFlatKeys2x2(FlatKeys2x2& keys);

// 4 x 4 and 8 x 8 blocks of one bin or of two bins are looked up by their
// bin range: 1 flat, 0 not, -1 for a block of three bins or more, which
// needs its histogram.
struct FlatRanges {
  uint8_t oneBin[16];
  uint8_t twoBins[16][16][64];  // by low bin, high bin, count of the low bin
};

// An instance's tables, each built for the flat limit it was last asked for.
struct FlatTables {
  // 2 x 2 blocks: the variance depends only on the multiset of the four
  // bins, one of 3,876; every key of the 65,536 has its bit.
  FlatKeys2x2 keys2x2;
  bool keysReady = false;
  float keysLimit = 0.0f;
  FlatRanges ranges[2];  // by [n == 8]
  bool rangesReady[2] = {false, false};
  float rangesLimit[2] = {0.0f, 0.0f};
};

// Builds the tables for blocks of n x n (2, 4 or 8) under `flatLimit`; cheap
// when nothing changed since the last call. Not thread-safe: call it before
// the frame's tasks start.
void PrepareFlatBlocks(FlatTables& tables, int32_t n, float flatLimit);

inline int32_t FlatByRange(const FlatRanges& ranges, int32_t n, const BlockBinRange& r) {
  if (r.low == r.high) return ranges.oneBin[r.low];
  if (r.lowCount + r.highCount == n * n) return ranges.twoBins[r.low][r.high][r.lowCount];
  return -1;
}

// The other blocks: a small per-thread cache of variances by histogram.
struct FlatnessMemo {
  static constexpr int kEntries = 1024;
  struct Entry {
    uint64_t low, high;  // the counts of bins 0..7 and 8..15, a byte each
    float variance;
    bool valid;
  };
  Entry entries[kEntries];
};

void ClearFlatnessMemo(FlatnessMemo& memo);

// The histogram split's variance of a block histogram whose counts are at
// most 255 each.
float BlockVariance(const int32_t counts[16], FlatnessMemo& memo);

}  // namespace quorvel
