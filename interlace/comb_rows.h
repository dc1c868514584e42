// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the comb counters: the vertical second differences and the
// alternating-sign passes of whole rows at once, and the count of a row. The
// strength test of the passes is applied once, to the second differences:
// a weak sample becomes 0, which never alternates.
#pragma once

#include <cstdint>

#include "common/yc_pixel.h"

namespace quorvel {

// The comb counters' row kernels.
struct CombKernels {
  void (*secondDifferenceRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                              int16_t* out, int32_t width);
  // The second differences stronger than the level (magnitude in 32 bits),
  // 0 for the others: what the alternating-sign passes keep from them.
  void (*strongSecondDifferenceRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                                    int16_t* out, int32_t width, int32_t combLevel);
  // `row` where above, row and below alternate in sign (0 has none), else
  // 0; on rows whose weak samples are 0 this is the alternating-sign pass.
  void (*alternatingSignRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                             int16_t* out, int32_t width);
  // Counts |row| (kept as 16 bits) above the level; writes the comb map's y
  // samples when `map` is not null.
  int32_t (*countCombRow)(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map);
  // countCombRow of what alternatingSignRow gives, without the row between.
  int32_t (*countAlternatingRow)(const int16_t* above, const int16_t* row, const int16_t* below,
                                 int32_t width, int32_t combLevel, YcPixel* map);
  void (*evenFieldRow)(const int16_t* above, const int16_t* below, int16_t* out, int32_t width);
};

void FillCombRowKernelsScalar(CombKernels& table);
void FillCombRowKernelsSse2(CombKernels& table);
void FillCombRowKernelsAvx2(CombKernels& table);
void FillCombRowKernelsAvx512(CombKernels& table);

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

}  // namespace quorvel
