// SPDX-License-Identifier: BSD-2-Clause
// The interlace view: the comb map as luma, tinted red for an interlaced frame.
#pragma once

#include "common/frame.h"

namespace quorvel {

void ApplyInterlaceView(const Frame& frame, const YcPixel* combImage, bool interlaced);

}  // namespace quorvel
