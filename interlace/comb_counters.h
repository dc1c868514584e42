// SPDX-License-Identifier: BSD-2-Clause
// Vertical comb counters over a whole image, column by column.
#pragma once

#include <cstdint>

#include "common/frame.h"

namespace quorvel {

struct CombScratch {
  int16_t* columnA;  // second differences, later the second pass
  int16_t* columnB;  // the first pass
};

// Counts positions in the middle of a run of five strong second differences
// of alternating sign.
int32_t CountCombs(const Frame& geometry, const YcPixel* image, YcPixel* map, bool writeMap,
                   int32_t combLevel, CombScratch scratch);

// Counts every strong second difference.
int32_t CountCombsRaw(const Frame& geometry, const YcPixel* image, YcPixel* map, bool writeMap,
                      int32_t combLevel, CombScratch scratch);

}  // namespace quorvel
