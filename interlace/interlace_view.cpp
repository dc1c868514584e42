// SPDX-License-Identifier: BSD-2-Clause
#include "interlace/interlace_view.h"

namespace quorvel {

// Fills the scratch image from the comb map's y samples and one tint for the whole frame. The map
// must be written beforehand, which DetectInterlace does only when the view is requested.
void ApplyInterlaceView(const Frame& frame, const YcPixel* combImage, bool interlaced) {
  const size_t stride = static_cast<size_t>(frame.stride);
  const int16_t tint = interlaced ? 2047 : 0;
  for (int32_t r = 0; r < frame.height; ++r) {
    const YcPixel* map = combImage + r * stride;
    YcPixel* out = frame.scratch + r * stride;
    for (int32_t x = 0; x < frame.width; ++x) out[x] = YcPixel{map[x].y, 0, tint};
  }
}

}  // namespace quorvel
