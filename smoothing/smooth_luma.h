// SPDX-License-Identifier: BSD-2-Clause
// The smoothing pass: writes the filtered frame into the scratch image.
#pragma once

#include "common/frame.h"

namespace quorvel {

void SmoothLuma(const Frame& frame, bool blurMode2, bool blur5x5, float blurCoefficient);

}  // namespace quorvel
