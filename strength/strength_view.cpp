// SPDX-License-Identifier: BSD-2-Clause
#include "strength/strength_view.h"

namespace quorvel {

// Zeroes the scratch image's signed chroma, where 0 is neutral, leaving luma untouched, so
// BuildStrengthMap must already have filled it.
void ApplyStrengthView(const Frame& frame) {
  for (int32_t r = 0; r < frame.height; ++r) {
    YcPixel* row = frame.scratch + static_cast<size_t>(r) * static_cast<size_t>(frame.stride);
    for (int32_t c = 0; c < frame.width; ++c) {
      row[c].cb = 0;
      row[c].cr = 0;
    }
  }
}

}  // namespace quorvel
