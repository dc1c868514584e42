// SPDX-License-Identifier: BSD-2-Clause
// The strength map one row at a time with the dispatched kernels, for a band
// walking down the frame: each row's strength is the reference strength
// map's row, computed from the rows around it alone.
#pragma once

#include <cstdint>

#include "pipeline/row_source.h"
#include "strength/block_flatness.h"

namespace quorvel {

struct StrengthBand {
  LumaRowSource luma;   // raw luma; rows are read in any order
  const uint8_t* skin;  // skin bits (null: skin not protected); row j at FrameRow(order, j)
  size_t skinStride;
  RowOrder order;
  int32_t width;
  int32_t height;
  int32_t threshold;  // the dark threshold
  int32_t blockSize;
  float flatLimit;
  bool lumaAsDouble;                 // also keep the clamped rows as doubles (and times
                                     // kWeightScale), for the weighted mode
  const FlatTables* flat = nullptr;  // set by PrepareStrengthBands
};

// Builds the flatness tables the bands of a frame share under the band's
// block size and flat limit, and points the band at them; call it before
// the frame's tasks start.
void PrepareStrengthBands(FlatTables& tables, StrengthBand& band);

// Starts a band: forgets the rows of the last one.
void BeginStrengthBand(ThreadScratch& t);

// Row j of the clamped luma, from the thread's ring.
const int16_t* ClampedLuma(const StrengthBand& band, ThreadScratch& t, int32_t j);
// The same row as doubles; valid after ClampedLuma(j) while j stays in the ring.
const double* ClampedLumaAsDouble(ThreadScratch& t, int32_t j);
const double* ClampedLumaTimesR(ThreadScratch& t, int32_t j);

// Writes the strength of row j into t.strength.
void StrengthOfRow(const StrengthBand& band, ThreadScratch& t, int32_t j);

}  // namespace quorvel
