// The dispatch table of the row kernels the fast path runs. Every kernel
// family has a scalar version, the reference for its faster ones; the table
// starts from those and climbs the instruction-set levels up to the one asked
// for, so an entry is always the best version at or below that level.
#pragma once

#include <cstdint>

#include "host/cpu_features.h"
#include "host/filter_table.h"

// One row of the strength map. The three dark rows are the dark mask of the
// rows above, at and below, each already eroded along its row (0 or -1);
// a row without vertical erosion passes its own dark row for all three.
// `cb` and `cr` are null when skin is not protected.
struct StrengthRowInput {
  const int16_t* darkAbove;
  const int16_t* dark;
  const int16_t* darkBelow;
  const int16_t* luma;  // clamped to 0..4095
  const int16_t* flat;  // -1 in flat blocks, 0 elsewhere
  const int16_t* cb;
  const int16_t* cr;
  int16_t* strength;
  int32_t width;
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
  void (*lumaOfRow)(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram);
  // The clamp of a row; also as doubles, and as doubles times kWeightScale,
  // where those are not null.
  void (*clampLumaRow)(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                       int32_t width);
  void (*chromaOfRow)(const YcPixel* in, int16_t* cb, int16_t* cr, int32_t width);
  // out = {luma, in.cb, in.cr}; out may be in.
  void (*mergeLumaRow)(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width);
  // out = {luma, 0, 0}
  void (*greyRow)(const int16_t* luma, YcPixel* out, int32_t width);
  // Stores the clamp of `raw` into the y samples of `row` where it differs.
  void (*clampInPlaceRow)(YcPixel* row, const int16_t* raw, int32_t width);

  // Comb counting.
  void (*secondDifferenceRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                              int16_t* out, int32_t width);
  void (*alternatingSignRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                             int16_t* out, int32_t width, int32_t combLevel);
  // Counts |row| (kept as 16 bits) above the level; writes the comb map's y
  // samples when `map` is not null.
  int32_t (*countCombRow)(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map);
  void (*evenFieldRow)(const int16_t* above, const int16_t* below, int16_t* out, int32_t width);

  // Strength map.
  void (*darkMaskRow)(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out);
  // The bins (luma >> 8, luma clamped first) of each 2 x 2 block, packed as
  // top-left | top-right << 4 | bottom-left << 8 | bottom-right << 12.
  void (*blockBins2x2)(const int16_t* top, const int16_t* bottom, int32_t blocks, uint16_t* keys);
  void (*strengthRow)(const StrengthRowInput& in);

  // Smoothing, by [BlurMode2][Blur5x5].
  SmoothRowFn smoothRow[2][2];
};

// The table for `level`, capped at what this build has kernels for.
KernelTable KernelTableForLevel(CpuLevel level);

// The table the fast path uses, filled by FilterInit (empty before).
extern KernelTable gKernels;
void FillKernelTable();
// Fills it if no FilterInit has yet.
void EnsureKernelTable();
