/*
 * Works out the strength of one row at a time from the band's luma, a dark mask, block flatness
 * and, for skin protection, chroma. StrengthOfRow gathers these inputs in the thread's scratch and
 * hands them to the kernels. Clamped luma and dark masks are kept in rings and flatness for a
 * whole block row, so neighbouring rows reuse them. BeginStrengthBand must therefore run before a
 * scratch is used for another band.
 */
#include "strength/strength_bands.h"

#include <cstring>

#include "host/kernel_table.h"

namespace {

// Clamps before the shift, so the result stays in 0..15: -20 gives 0, 1000 gives 3 and 5000 gives
// 15.
inline int32_t Bin(int16_t y) {
  return (y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8;
}

const int16_t* DarkMask(const StrengthBand& band, ThreadScratch& t, int32_t j) {
  bool fresh;
  int16_t* slot = RingSlot(t.dark, j, fresh);
  if (fresh) gKernels.darkMaskRow(ClampedLuma(band, t, j), band.width, band.threshold, slot);
  return slot;
}

// Each block's flag over its n columns.
template <int n>
void SpreadFlags(const uint8_t* flags, int32_t blocks, int16_t* out) {
  // 16 bytes, enough for the widest block of 8 columns; all bits set reads as -1 in each int16_t.
  static constexpr uint64_t kOnes[2] = {~uint64_t{0}, ~uint64_t{0}};
  static constexpr uint64_t kZeros[2] = {0, 0};
  for (int32_t b = 0; b < blocks; ++b)
    std::memcpy(out + b * n, flags[b] ? kOnes : kZeros, n * sizeof(int16_t));
}

// t.flat for the rows of block row i: -1 across its flat blocks, 0 across
// the others and across the columns beyond the last whole block.
void FlatRow(const StrengthBand& band, ThreadScratch& t, int32_t i) {
  const int32_t n = band.blockSize;
  const int32_t blocks = band.width / n;
  if (n == 2) {
    gKernels.blockBins2x2(SourceRow(band.luma, 2 * i), SourceRow(band.luma, 2 * i + 1), blocks,
                          t.keys);
    for (int32_t b = 0; b < blocks; ++b) t.blockFlat[b] = FlatBlock2x2(t.keys[b]);
  } else {
    const int16_t* rows[8];
    for (int32_t k = 0; k < n; ++k) rows[k] = SourceRow(band.luma, i * n + k);
    for (int32_t b = 0; b < blocks; ++b) {
      int32_t counts[16] = {};
      for (int32_t k = 0; k < n; ++k)
        for (int32_t c = b * n; c < b * n + n; ++c) ++counts[Bin(rows[k][c])];
      // An 8 x 8 block has at most 64 samples in a bin, within the byte BlockVariance keeps for
      // each count.
      t.blockFlat[b] = BlockVariance(counts, *t.memo) < band.flatLimit;
    }
  }
  switch (n) {
    case 2:
      SpreadFlags<2>(t.blockFlat, blocks, t.flat);
      break;
    case 4:
      SpreadFlags<4>(t.blockFlat, blocks, t.flat);
      break;
    default:
      SpreadFlags<8>(t.blockFlat, blocks, t.flat);
      break;
  }
  for (int32_t c = blocks * n; c < band.width; ++c) t.flat[c] = 0;
}

}  // namespace

void BeginStrengthBand(ThreadScratch& t) {
  ResetRing(t.luma);
  ResetRing(t.dark);
  ResetRing(t.raw);
  // No row has block row -1, so the next whole-block row recomputes t.flat.
  t.flatBlockRow = -1;
}

const int16_t* ClampedLuma(const StrengthBand& band, ThreadScratch& t, int32_t j) {
  bool fresh;
  int16_t* slot = RingSlot(t.luma, j, fresh);
  if (fresh) {
    // The double rows share the luma slot's index and are filled along with it, so their accessors
    // are valid only after ClampedLuma was called for the same row with lumaAsDouble set.
    const int32_t i = j & (kRingRows - 1);
    gKernels.clampLumaRow(SourceRow(band.luma, j), slot,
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
    // The n rows of a block share one t.flat: with n = 8, rows 16 to 23 all use block row 2,
    // computed once.
    if (t.flatBlockRow != j / n) {
      FlatRow(band, t, j / n);
      t.flatBlockRow = j / n;
    }
    flat = t.flat;
  }

  StrengthRowInput in;
  // Only inner rows of a frame of at least 3 rows are eroded across rows.
  const bool vertical = band.height >= 3 && j > 0 && j < band.height - 1;
  in.darkAbove = vertical ? DarkMask(band, t, j - 1) : nullptr;
  in.darkBelow = vertical ? DarkMask(band, t, j + 1) : nullptr;
  in.dark = DarkMask(band, t, j);
  // Rows without both neighbours pass their own mask three times, so the kernel gets no null
  // pointer here.
  if (!vertical) in.darkAbove = in.darkBelow = in.dark;
  in.luma = ClampedLuma(band, t, j);
  in.flat = flat;
  in.cb = in.cr = nullptr;
  if (band.skinProtect) {
    const YcPixel* pixels =
        band.chroma + static_cast<size_t>(FrameRow(band.order, j)) * band.stride;
    gKernels.chromaOfRow(pixels, t.cb, t.cr, band.width);
    in.cb = t.cb;
    in.cr = t.cr;
  }
  // The result goes to the scratch's single strength row, which the next call overwrites.
  in.strength = t.strength;
  in.width = band.width;
  gKernels.strengthRow(in);
}
