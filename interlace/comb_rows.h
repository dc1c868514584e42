// Row kernels of the comb counters: the vertical second differences and the
// alternating-sign passes of whole rows at once, and the count of a row. The
// strength test of the passes is applied once, to the second differences:
// a weak sample becomes 0, which never alternates.
#pragma once

#include "host/kernel_table.h"

void FillCombRowKernelsScalar(KernelTable& table);
void FillCombRowKernelsSse2(KernelTable& table);
void FillCombRowKernelsAvx2(KernelTable& table);
void FillCombRowKernelsAvx512(KernelTable& table);

// Scalar versions over columns [from, width), for the tails of the faster ones.
void SecondDifferenceRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                               int16_t* out, int32_t from, int32_t width);
void StrongSecondDifferenceRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                                     int16_t* out, int32_t from, int32_t width, int32_t combLevel);
void AlternatingSignRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                              int16_t* out, int32_t from, int32_t width);
int32_t CountAlternatingRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                                  int32_t from, int32_t width, int32_t combLevel, YcPixel* map);
int32_t CountCombRowScalar(const int16_t* row, int32_t from, int32_t width, int32_t combLevel,
                           YcPixel* map);
void EvenFieldRowScalar(const int16_t* above, const int16_t* below, int16_t* out, int32_t from,
                        int32_t width);
