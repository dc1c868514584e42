// Row kernels of the strength map: the dark mask of a row eroded along it,
// the bins of 2 x 2 blocks, and the strength of a row from its maps.
#pragma once

#include "host/kernel_table.h"

void FillStrengthRowKernelsScalar(KernelTable& table);
void FillStrengthRowKernelsSse2(KernelTable& table);
void FillStrengthRowKernelsAvx2(KernelTable& table);

// Scalar versions over columns (or blocks) [from, to), for the heads and
// tails of the faster ones.
void DarkMaskRowScalar(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out,
                       int32_t from, int32_t to);
void BlockBins2x2Scalar(const int16_t* top, const int16_t* bottom, int32_t from, int32_t blocks,
                        uint16_t* keys);
void StrengthRowScalar(const StrengthRowInput& in, int32_t from);
