// SPDX-License-Identifier: BSD-2-Clause
// Thresholds derived from the sliders whenever the settings change.
#pragma once

#include <cstdint>

namespace quorvel {

struct DerivedThresholds {
  int32_t combLevel = 0;         // InterlaceLevel x 15
  float flatLimit = 0.0f;        // LowDiffThreshold x 0.2
  float blurCoefficient = 0.0f;  // BlurThreshold x 0.01 x 0.625, x 0.2 again in mode 2
};

DerivedThresholds DeriveThresholds(const int32_t* track, const int32_t* check);

}  // namespace quorvel
