// SPDX-License-Identifier: BSD-2-Clause
// The per-pixel smoothing strength, written into the scratch image's luma.
#pragma once

#include <cstdint>

#include "common/frame.h"

namespace quorvel {

// The dark threshold that the frame histogram's split index selects.
int32_t DarkThreshold(int32_t splitIndex);

// Block size of the flatness map for a LowDiffRange value; values outside
// 0..2 take the nearest of the two ends.
int32_t BlockSize(int32_t lowDiffRange);

// Clamps the frame image's luma to 0..4095 in place and writes the strength
// map (0..8188) into the scratch image's luma.
void BuildStrengthMap(const Frame& frame, int32_t lowDiffRange, bool skinProtect, float flatLimit,
                      int16_t* blockMap, int16_t* lineScratch);

}  // namespace quorvel
