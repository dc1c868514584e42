// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the smoothing pass: every pixel of one row at once.
#pragma once

#include <cstdint>

namespace quorvel {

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

// The smoothing pass's row kernel, by [BlurMode2][Blur5x5].
struct SmoothKernels {
  SmoothRowFn smoothRow[2][2];
};

void FillSmoothRowKernelsScalar(SmoothKernels& table);
void FillSmoothRowKernelsSse2(SmoothKernels& table);
void FillSmoothRowKernelsAvx2(SmoothKernels& table);
void FillSmoothRowKernelsAvx512(SmoothKernels& table);

// The scalar rule over columns [from, to), with the border rules of the
// column offsets; for the borders and tails of the faster kernels.
void SmoothRowRangeScalar(const SmoothRowInput& in, bool blurMode2, bool blur5x5, int32_t from,
                          int32_t to);

// The four border columns 0, 1, width - 2 and width - 1 of a row of at least
// four, whose column offsets turn back into the row, as kBorderLanes lanes of
// the weighted mode: each term's luma, as a double and times kWeightScale,
// gathered with the offsets of the scalar rule.
constexpr int kBorderLanes = 4;

struct BorderTerms {
  alignas(32) double l[24][kBorderLanes];
  alignas(32) double lr[24][kBorderLanes];
  alignas(32) double m[kBorderLanes], mr[kBorderLanes], s[kBorderLanes];
  int32_t columns[kBorderLanes];
};

void GatherBorderTerms(const SmoothRowInput& in, BorderTerms& b);

}  // namespace quorvel
