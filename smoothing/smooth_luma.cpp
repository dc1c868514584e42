// SPDX-License-Identifier: BSD-2-Clause
#include "smoothing/smooth_luma.h"

#include "smoothing/neighbourhood.h"
#include "smoothing/pixel_rules.h"

namespace quorvel {

namespace {

using LumaRule = int32_t (*)(int32_t m, int32_t s, const int32_t* l, float coefficient);

// One row: the five frame rows are located once; the column offsets are
// worked out for each pixel.
template <LumaRule kRule, int kTerms>
void SmoothRow(const Frame& f, int32_t r, float coefficient) {
  Neighbourhood n;
  // The row results serve as absolute row indexes, unlike the column offsets below, which are
  // added to c.
  NeighbourRows(r, f.height, n);
  const size_t stride = static_cast<size_t>(f.stride);
  // The order has to match kRingTerms[i].row: 0 is the pixel's own row, then up1, down1, up2 and
  // down2.
  const YcPixel* rows[5] = {
      f.edit + r * stride,
      f.edit + ClampInto(n.up1, f.height) * stride,
      f.edit + ClampInto(n.down1, f.height) * stride,
      f.edit + ClampInto(n.up2, f.height) * stride,
      f.edit + ClampInto(n.down2, f.height) * stride,
  };
  const YcPixel* in = rows[0];
  YcPixel* out = f.scratch + r * stride;
  for (int32_t c = 0; c < f.width; ++c) {
    // On entry the scratch luma holds the pixel's strength, and the new luma replaces it, so it
    // must be read before out[c] is written and filled again before another pass.
    const int32_t s = out[c].y;
    if (s <= 0) {
      out[c] = in[c];
      continue;
    }
    NeighbourOffsets(c, f.width, n);
    const int32_t columns[5] = {c, ClampInto(c + n.left1, f.width),
                                ClampInto(c + n.right1, f.width), ClampInto(c + n.left2, f.width),
                                ClampInto(c + n.right2, f.width)};
    int32_t l[24];
    // With 8 terms l[8] to l[23] stay unset, so kTerms must fit what kRule reads.
    for (int i = 0; i < kTerms; ++i)
      l[i] = rows[kRingTerms[i].row][columns[kRingTerms[i].column]].y;
    out[c] = YcPixel{static_cast<int16_t>(kRule(in[c].y, s, l, coefficient)), in[c].cb, in[c].cr};
  }
}

template <LumaRule kRule, int kTerms>
void SmoothRows(const Frame& f, float coefficient) {
  for (int32_t r = 0; r < f.height; ++r) SmoothRow<kRule, kTerms>(f, r, coefficient);
}

}  // namespace

void SmoothLuma(const Frame& frame, bool blurMode2, bool blur5x5, float blurCoefficient) {
  if (frame.height <= 0 || frame.width <= 0) return;
  // Both flags become template arguments here, once per frame: 24 terms are a 5x5 square without
  // its centre, 8 a 3x3 one.
  if (blurMode2) {
    if (blur5x5)
      SmoothRows<WeightedSmoothLuma<true>, 24>(frame, blurCoefficient);
    else
      SmoothRows<WeightedSmoothLuma<false>, 8>(frame, blurCoefficient);
  } else {
    if (blur5x5)
      SmoothRows<ThresholdSmoothLuma<true>, 24>(frame, blurCoefficient);
    else
      SmoothRows<ThresholdSmoothLuma<false>, 8>(frame, blurCoefficient);
  }
}

}  // namespace quorvel
