// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/strength_bands.h"

#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"

namespace quorvel {

namespace {

inline int32_t Bin(int16_t y) {
  return (y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8;
}

// Each block's flag over its n columns.
template <int n>
void SpreadFlags(const uint8_t* flags, int32_t blocks, int16_t* out) {
  for (int32_t b = 0; b < blocks; ++b) {
    const int16_t flag = flags[b] ? int16_t{-1} : int16_t{0};
    for (int k = 0; k < n; ++k) out[b * n + k] = flag;
  }
}

// The flags of the blocks of block row i, 4 x 4 or 8 x 8: most blocks hold
// one or two bins and are looked up by their range; the others count their
// histogram.
template <int n>
void FlagBlocks(const StrengthBand& band, ThreadScratch& t, int32_t i) {
  const int32_t blocks = band.width / n;
  const int16_t* rows[n];
  for (int32_t k = 0; k < n; ++k) rows[k] = SourceRow(band.luma, i * n + k);
  t.kernels->strength.blockBinRanges[n == 8](rows, blocks, t.ranges);
  const FlatRanges& ranges = band.flat->ranges[n == 8];
  for (int32_t b = 0; b < blocks; ++b) {
    int32_t flat = FlatByRange(ranges, n, t.ranges[b]);
    if (flat < 0) {
      int32_t counts[16] = {};
      for (int32_t k = 0; k < n; ++k)
        for (int32_t c = b * n; c < b * n + n; ++c) ++counts[Bin(rows[k][c])];
      flat = BlockVariance(counts, *t.memo) < band.flatLimit;
    }
    t.blockFlat[b] = static_cast<uint8_t>(flat);
  }
  SpreadFlags<n>(t.blockFlat, blocks, t.flat);
  for (int32_t c = blocks * n; c < band.width; ++c) t.flat[c] = 0;
}

// t.flat for the rows of block row i: -1 across its flat blocks, 0 across
// the others and across the columns beyond the last whole block.
void FlatRow(const StrengthBand& band, ThreadScratch& t, int32_t i) {
  switch (band.blockSize) {
    case 2:
      t.kernels->strength.flatRow2x2(SourceRow(band.luma, 2 * i), SourceRow(band.luma, 2 * i + 1),
                                     band.width, band.flat->keys2x2, t.flat);
      break;
    case 4:
      FlagBlocks<4>(band, t, i);
      break;
    default:
      FlagBlocks<8>(band, t, i);
      break;
  }
}

}  // namespace

void PrepareStrengthBands(FlatTables& tables, StrengthBand& band) {
  PrepareFlatBlocks(tables, band.blockSize, band.flatLimit);
  band.flat = &tables;
}

void BeginStrengthBand(ThreadScratch& t) {
  ResetRing(t.luma);
  ResetRing(t.raw);
  t.flatBlockRow = -1;
}

const int16_t* ClampedLuma(const StrengthBand& band, ThreadScratch& t, int32_t j) {
  bool fresh;
  int16_t* slot = RingSlot(t.luma, j, fresh);
  if (fresh) {
    const int32_t i = j & (kRingRows - 1);
    t.kernels->pixel.clampLumaRow(SourceRow(band.luma, j), slot,
                                  band.lumaAsDouble ? t.lumaAsDouble[i] : nullptr,
                                  band.lumaAsDouble ? t.lumaTimesR[i] : nullptr, band.width);
  }
  return slot;
}

const double* ClampedLumaAsDouble(ThreadScratch& t, int32_t j) {
  return t.lumaAsDouble[j & (kRingRows - 1)];
}

const double* ClampedLumaTimesR(ThreadScratch& t, int32_t j) {
  return t.lumaTimesR[j & (kRingRows - 1)];
}

void StrengthOfRow(const StrengthBand& band, ThreadScratch& t, int32_t j) {
  const int32_t n = band.blockSize;
  const int32_t blockRows = band.height / n;
  const int16_t* flat = t.zeros;
  if (j < blockRows * n) {
    if (t.flatBlockRow != j / n) {
      FlatRow(band, t, j / n);
      t.flatBlockRow = j / n;
    }
    flat = t.flat;
  }

  StrengthRowInput in;
  // Only inner rows of a frame of at least 3 rows are eroded across rows.
  const bool vertical = band.height >= 3 && j > 0 && j < band.height - 1;
  in.row = SourceRow(band.luma, j);
  in.above = vertical ? SourceRow(band.luma, j - 1) : in.row;
  in.below = vertical ? SourceRow(band.luma, j + 1) : in.row;
  in.flat = flat;
  in.skin = band.skin ? band.skin + static_cast<size_t>(FrameRow(band.order, j)) * band.skinStride
                      : nullptr;
  in.strength = t.strength;
  in.width = band.width;
  in.threshold = band.threshold;
  t.kernels->strength.strengthRow(in);
}

}  // namespace quorvel
