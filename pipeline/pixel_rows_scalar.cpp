// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/pixel_rows.h"

namespace quorvel {

namespace {

// Plain column loops behind every entry of PixelKernels, in two layers. The Scalar functions work
// on columns [from, width), so that a vector kernel can hand over the tail it could not fill a
// vector with. The wrappers before them start at column 0 to fit the table's signatures, and
// FillPixelRowKernelsScalar stores those wrappers. Bins are taken from luma limited to 0..4095, so
// the shift by 8 stays within 0..15: 5000 becomes 4095 and lands in bin 15.
inline int16_t ClampLuma(int16_t y) {
  return y < 0 ? int16_t{0} : (y > 4095 ? int16_t{4095} : y);
}

void LumaOfRow(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram, uint8_t* skin) {
  LumaOfRowScalar(in, luma, 0, width, histogram, skin);
}
void ClampLumaRow(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                  int32_t width) {
  ClampLumaRowScalar(in, out, outAsDouble, outTimesR, 0, width);
}
void MergeLumaRow(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width) {
  MergeLumaRowScalar(luma, in, out, 0, width);
}
void GreyRow(const int16_t* luma, YcPixel* out, int32_t width) {
  GreyRowScalar(luma, out, 0, width);
}
void ClampInPlaceRow(YcPixel* row, const int16_t* raw, int32_t width) {
  ClampInPlaceRowScalar(row, raw, 0, width);
}
void HistogramRow(const int16_t* luma, int32_t width, int32_t* histogram) {
  HistogramRowScalar(luma, 0, width, histogram);
}
void SkinRow(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t width,
             uint8_t* skin) {
  SkinRowScalar(luma, cb, cr, 0, width, skin);
}

}  // namespace

void LumaOfRowScalar(const YcPixel* in, int16_t* luma, int32_t from, int32_t width,
                     int32_t* histogram, uint8_t* skin) {
  uint32_t bits = 0;
  for (int32_t c = from; c < width; ++c) {
    luma[c] = in[c].y;
    // The plane keeps the sample as it came and the clamp serves the bin alone: -5 is stored as -5
    // but counted in bin 0.
    if (histogram) ++histogram[ClampLuma(in[c].y) >> 8];
    if (!skin) continue;
    bits |= static_cast<uint32_t>(SkinTone(in[c].y, in[c].cb, in[c].cr)) << (c % 8);
    // A byte is stored once it is full or the row ends. With width 10, byte 0 is written at c = 7
    // and byte 1 at c = 9, its bits 2 to 7 still 0. A start inside a byte would store zeros over
    // the bits of the columns before it.
    if (c % 8 == 7 || c == width - 1) {
      skin[c / 8] = static_cast<uint8_t>(bits);
      bits = 0;
    }
  }
}

void ClampLumaRowScalar(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                        int32_t from, int32_t width) {
  // The clamp comes first because both double outputs are computed from `out`.
  for (int32_t c = from; c < width; ++c) out[c] = ClampLuma(in[c]);
  if (outAsDouble)
    for (int32_t c = from; c < width; ++c) outAsDouble[c] = out[c];
  if (outTimesR)
    for (int32_t c = from; c < width; ++c) outTimesR[c] = out[c] * kWeightScale;
}

void MergeLumaRowScalar(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t from,
                        int32_t width) {
  // The whole pixel is built before it is assigned, so `out` may be `in`.
  for (int32_t c = from; c < width; ++c) out[c] = YcPixel{luma[c], in[c].cb, in[c].cr};
}

void GreyRowScalar(const int16_t* luma, YcPixel* out, int32_t from, int32_t width) {
  for (int32_t c = from; c < width; ++c) out[c] = YcPixel{luma[c], 0, 0};
}

void ClampInPlaceRowScalar(YcPixel* row, const int16_t* raw, int32_t from, int32_t width) {
  for (int32_t c = from; c < width; ++c) {
    const int16_t y = ClampLuma(raw[c]);
    // Where raw is within range, the row keeps the y it has, even if that differs from raw.
    if (y != raw[c]) row[c].y = y;
  }
}

void HistogramRowScalar(const int16_t* luma, int32_t from, int32_t width, int32_t* histogram) {
  // Adds to the counts already there and clears nothing, so a picture's rows can share one
  // histogram.
  for (int32_t c = from; c < width; ++c) ++histogram[ClampLuma(luma[c]) >> 8];
}

void SkinRowScalar(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t from,
                   int32_t width, uint8_t* skin) {
  uint32_t bits = 0;
  for (int32_t c = from; c < width; ++c) {
    bits |= static_cast<uint32_t>(SkinTone(luma[c], cb[c], cr[c])) << (c % 8);
    if (c % 8 == 7 || c == width - 1) {
      skin[c / 8] = static_cast<uint8_t>(bits);
      bits = 0;
    }
  }
}

// Sets all seven entries, so a later fill may replace just some of them and still leave the table
// complete.
void FillPixelRowKernelsScalar(PixelKernels& table) {
  table.lumaOfRow = LumaOfRow;
  table.clampLumaRow = ClampLumaRow;
  table.mergeLumaRow = MergeLumaRow;
  table.greyRow = GreyRow;
  table.clampInPlaceRow = ClampInPlaceRow;
  table.histogramRow = HistogramRow;
  table.skinRow = SkinRow;
}

}  // namespace quorvel
