// SPDX-License-Identifier: BSD-2-Clause
#include "smoothing/neighbourhood.h"
#include "smoothing/pixel_rules.h"
#include "smoothing/smooth_rows.h"

namespace quorvel {

namespace {

using LumaRule = int32_t (*)(int32_t m, int32_t s, const int32_t* l, float coefficient);

// The offsets depend on c and the full width, not on from and to, so a row done in pieces gets the
// same luma as one done whole. The vector kernels need this for borders and short rows.
template <LumaRule kRule, int kTerms>
void SmoothRange(const SmoothRowInput& in, int32_t from, int32_t to) {
  const int32_t width = in.width;
  const int16_t* centre = in.rows[0];
  Neighbourhood n;
  for (int32_t c = from; c < to; ++c) {
    const int32_t s = in.strength[c];
    // Without strength the pixel keeps its own luma, so kRule only ever sees s above zero.
    if (s <= 0) {
      in.luma[c] = centre[c];
      continue;
    }
    NeighbourOffsets(c, width, n);
    const int32_t columns[5] = {c, ClampInto(c + n.left1, width), ClampInto(c + n.right1, width),
                                ClampInto(c + n.left2, width), ClampInto(c + n.right2, width)};
    int32_t l[24];
    for (int i = 0; i < kTerms; ++i)
      l[i] = in.rows[kRingTerms[i].row][columns[kRingTerms[i].column]];
    in.luma[c] = static_cast<int16_t>(kRule(centre[c], s, l, in.coefficient));
  }
}

template <bool kMode2, bool k5x5>
void SmoothRow(const SmoothRowInput& in) {
  SmoothRowRangeScalar(in, kMode2, k5x5, 0, in.width);
}

}  // namespace

void SmoothRowRangeScalar(const SmoothRowInput& in, bool blurMode2, bool blur5x5, int32_t from,
                          int32_t to) {
  if (blurMode2) {
    if (blur5x5)
      SmoothRange<WeightedSmoothLuma<true>, 24>(in, from, to);
    else
      SmoothRange<WeightedSmoothLuma<false>, 8>(in, from, to);
  } else {
    if (blur5x5)
      SmoothRange<ThresholdSmoothLuma<true>, 24>(in, from, to);
    else
      SmoothRange<ThresholdSmoothLuma<false>, 8>(in, from, to);
  }
}

void FillSmoothRowKernelsScalar(SmoothKernels& table) {
  // The first index is the mode, the second the ring size: [0][1] is the threshold rule over 5x5.
  table.smoothRow[0][0] = SmoothRow<false, false>;
  table.smoothRow[0][1] = SmoothRow<false, true>;
  table.smoothRow[1][0] = SmoothRow<true, false>;
  table.smoothRow[1][1] = SmoothRow<true, true>;
}

void GatherBorderTerms(const SmoothRowInput& in, BorderTerms& b) {
  const int32_t width = in.width;
  // A width of 10 gives columns 0, 1, 8 and 9, and a width of 4 gives 0 to 3; a narrower row would
  // repeat columns or go below zero.
  const int32_t columns[kBorderLanes] = {0, 1, width - 2, width - 1};
  Neighbourhood n;
  for (int j = 0; j < kBorderLanes; ++j) {
    const int32_t c = columns[j];
    b.columns[j] = c;
    NeighbourOffsets(c, width, n);
    const int32_t at[5] = {c, c + n.left1, c + n.right1, c + n.left2, c + n.right2};
    // All 24 terms are gathered, though the 3x3 ring reads just the first 8. With the term as
    // first index, one vector load takes the same term for adjacent lanes.
    for (int i = 0; i < 24; ++i) {
      const int32_t column = at[kRingTerms[i].column];
      b.l[i][j] = in.rowsAsDouble[kRingTerms[i].row][column];
      b.lr[i][j] = in.rowsTimesR[kRingTerms[i].row][column];
    }
    b.m[j] = in.rowsAsDouble[0][c];
    b.mr[j] = in.rowsTimesR[0][c];
    // Strength can be zero or negative here: the quotient is still computed for that lane, and
    // WeightedBorders then drops it for the pixel's own luma.
    b.s[j] = in.strength[c];
  }
}

}  // namespace quorvel
