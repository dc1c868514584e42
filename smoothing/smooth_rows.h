// Row kernels of the smoothing pass: every pixel of one row at once.
#pragma once

#include "host/kernel_table.h"

void FillSmoothRowKernelsScalar(KernelTable& table);
void FillSmoothRowKernelsSse2(KernelTable& table);
void FillSmoothRowKernelsAvx2(KernelTable& table);
void FillSmoothRowKernelsAvx512(KernelTable& table);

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
