// Row kernels that move samples between YC pixels and planes of one sample.
#pragma once

#include "host/kernel_table.h"

void FillPixelRowKernelsScalar(KernelTable& table);
void FillPixelRowKernelsSse2(KernelTable& table);
void FillPixelRowKernelsAvx2(KernelTable& table);
void FillPixelRowKernelsAvx512(KernelTable& table);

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
