// Flatness of the blocks of the flatness map without a histogram split per
// block: the split's variance depends only on the block's histogram, so it is
// looked up where it was worked out before, by the scalar split itself.
#pragma once

#include <cstdint>

// 2 x 2 blocks: the variance depends only on the multiset of the four bins,
// one of 3,876. Builds the table of which bin quadruples are flat under
// `flatLimit` (cheap when the limit is unchanged). Not thread-safe: call it
// before the frame's tasks start.
void PrepareFlatBlocks2x2(float flatLimit);

// Bit `key` is set when the bins packed in `key` (as BlockBins2x2 packs
// them) make a flat block.
extern uint8_t gFlat2x2[65536 / 8];

inline bool FlatBlock2x2(uint16_t key) {
  return (gFlat2x2[key >> 3] >> (key & 7)) & 1;
}

// Larger blocks: a small per-thread cache of variances by histogram.
struct FlatnessMemo {
  static constexpr int kEntries = 1024;
  struct Entry {
    uint8_t counts[16];
    float variance;
    bool valid;
  };
  Entry entries[kEntries];
};

void ClearFlatnessMemo(FlatnessMemo& memo);

// The histogram split's variance of a block histogram whose counts are at
// most 255 each.
float BlockVariance(const int32_t counts[16], FlatnessMemo& memo);
