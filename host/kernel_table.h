// The dispatch table of the row kernels the fast path runs. Every kernel
// family has a scalar version, the reference for its faster ones; the table
// starts from those and climbs the instruction-set levels up to the one asked
// for, so an entry is always the best version at or below that level.
#pragma once

#include <cstdint>

#include "host/cpu_features.h"
#include "host/filter_table.h"

// One row of the strength map straight from the raw luma (as it came, not
// clamped) of the rows above, at and below it: a row without vertical
// erosion passes its own row for all three. `skin` is the row's skin bits
// (as lumaOfRow gives them), null when skin is not protected; a kernel may
// read up to 4 bytes beyond those of the row.
struct StrengthRowInput {
  const int16_t* above;
  const int16_t* row;
  const int16_t* below;
  const int16_t* flat;  // -1 in flat blocks, 0 elsewhere
  const uint8_t* skin;
  int16_t* strength;
  int32_t width;
  int32_t threshold;  // the dark threshold
};

// Which bin quadruples of 2 x 2 blocks are flat: bit `key` of `bits`, keys
// packed as top-left | top-right << 4 | bottom-left << 8 | bottom-right << 12
// of the bins (clamped luma >> 8). `flatSpan` sums up the table: every key
// whose four bins lie within flatSpan of each other is flat (-1 when not
// even every key of one bin is).
struct FlatKeys2x2 {
  uint8_t bits[65536 / 8];
  int8_t flatSpan;
  bool anyFlat;
};

// The least and the greatest bin of an n x n block and how many of its
// samples fall in each (all n x n when the two are the same).
struct BlockBinRange {
  uint8_t low, high, lowCount, highCount;
};

// One row of the smoothing pass: the clamped luma of the pixel's own row and
// of its rows up1, down1, up2 and down2 (border rules already applied), the
// same rows as doubles and times kWeightScale (read by the weighted mode
// only), the strength row, and the new luma out.
struct SmoothRowInput {
  const int16_t* rows[5];
  const double* rowsAsDouble[5];
  const double* rowsTimesR[5];
  const int16_t* strength;
  int16_t* luma;
  int32_t width;
  float coefficient;
};

using SmoothRowFn = void (*)(const SmoothRowInput& in);

// R of the weighted mode, 1/4095 in single precision: a luma difference d
// counts with (1 - d x R)^2.
constexpr double kWeightScale = static_cast<double>(1.0f / 4095.0f);

struct KernelTable {
  CpuLevel level;  // the highest level any entry comes from

  // Pixel rows. `histogram` may be null; it counts clamped luma >> 8.
  // `skin` may be null; it gets bit c % 8 of byte c / 8 set where pixel c
  // has skin tone, every byte the row covers written (bits beyond the
  // width 0).
  void (*lumaOfRow)(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram,
                    uint8_t* skin);
  // The clamp of a row; also as doubles, and as doubles times kWeightScale,
  // where those are not null.
  void (*clampLumaRow)(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                       int32_t width);
  // out = {luma, in.cb, in.cr}; out may be in.
  void (*mergeLumaRow)(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width);
  // out = {luma, 0, 0}
  void (*greyRow)(const int16_t* luma, YcPixel* out, int32_t width);
  // Stores the clamp of `raw` into the y samples of `row` where it differs.
  void (*clampInPlaceRow)(YcPixel* row, const int16_t* raw, int32_t width);

  // Comb counting.
  void (*secondDifferenceRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                              int16_t* out, int32_t width);
  // The second differences stronger than the level (magnitude in 32 bits),
  // 0 for the others: what the alternating-sign passes keep from them.
  void (*strongSecondDifferenceRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                                    int16_t* out, int32_t width, int32_t combLevel);
  // `row` where above, row and below alternate in sign (0 has none), else
  // 0; on rows whose weak samples are 0 this is the alternating-sign pass.
  void (*alternatingSignRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                             int16_t* out, int32_t width);
  // Counts |row| (kept as 16 bits) above the level; writes the comb map's y
  // samples when `map` is not null.
  int32_t (*countCombRow)(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map);
  // countCombRow of what alternatingSignRow gives, without the row between.
  int32_t (*countAlternatingRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                                 int32_t width, int32_t combLevel, YcPixel* map);
  void (*evenFieldRow)(const int16_t* above, const int16_t* below, int16_t* out, int32_t width);

  // Strength map.
  // -1 across the 2 x 2 blocks of rows `top` and `bottom` that `keys` marks
  // flat, 0 across the others and the columns beyond the last whole block.
  void (*flatRow2x2)(const int16_t* top, const int16_t* bottom, int32_t width,
                     const FlatKeys2x2& keys, int16_t* out);
  // The bin ranges of the `blocks` blocks of n rows (raw luma, clamped
  // before binning), by [n == 8]: n = 4 or 8.
  void (*blockBinRanges[2])(const int16_t* const* rows, int32_t blocks, BlockBinRange* out);
  void (*strengthRow)(const StrengthRowInput& in);

  // Smoothing, by [BlurMode2][Blur5x5].
  SmoothRowFn smoothRow[2][2];
};

// The table for `level`, capped at what this build has kernels for.
KernelTable KernelTableForLevel(CpuLevel level);

// The same, made once per process on first use and read-only from then on,
// so that every instance can share it.
const KernelTable& SharedKernelTable(CpuLevel level);
