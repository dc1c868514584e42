// SPDX-License-Identifier: BSD-2-Clause
// Row kernels that move samples between YC pixels and planes of one sample.
#pragma once

#include <cstdint>

#include "common/yc_pixel.h"
#include "smoothing/smooth_rows.h"  // kWeightScale, which the clamp of a row applies

namespace quorvel {

// The row kernels that move samples between YC pixels and planes.
struct PixelKernels {
  // `histogram` may be null; it counts clamped luma >> 8.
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
  // For rows of one sample each (a planar picture's): lumaOfRow's histogram
  // of a luma row, and its skin bits from luma, cb and cr rows, with the
  // same bytes written.
  void (*histogramRow)(const int16_t* luma, int32_t width, int32_t* histogram);
  void (*skinRow)(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t width,
                  uint8_t* skin);
};

void FillPixelRowKernelsScalar(PixelKernels& table);
void FillPixelRowKernelsSse2(PixelKernels& table);
void FillPixelRowKernelsAvx2(PixelKernels& table);
void FillPixelRowKernelsAvx512(PixelKernels& table);

// Skin tone, all bounds exclusive; on the luma as it came, which lies within
// the bounds exactly where its clamp does.
inline bool SkinTone(int16_t y, int16_t cb, int16_t cr) {
  return y > 1400 && y < 3000 && cr > -50 && cr < 600 && cb > -680 && cb < 280;
}

// Scalar versions over columns [from, width), for the tails of the faster
// ones; LumaOfRowScalar starts at a multiple of 8.
void LumaOfRowScalar(const YcPixel* in, int16_t* luma, int32_t from, int32_t width,
                     int32_t* histogram, uint8_t* skin);
void ClampLumaRowScalar(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                        int32_t from, int32_t width);
void MergeLumaRowScalar(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t from,
                        int32_t width);
void GreyRowScalar(const int16_t* luma, YcPixel* out, int32_t from, int32_t width);
void ClampInPlaceRowScalar(YcPixel* row, const int16_t* raw, int32_t from, int32_t width);
void HistogramRowScalar(const int16_t* luma, int32_t from, int32_t width, int32_t* histogram);
// Starts at a multiple of 8.
void SkinRowScalar(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t from,
                   int32_t width, uint8_t* skin);

}  // namespace quorvel
