// SPDX-License-Identifier: BSD-2-Clause
// Frames with something for every stage: flat blocks with a little noise
// (smoothed), edges (left alone), skin-toned chroma, and on odd frames a
// comb of alternating rows (judged interlaced).
#pragma once

#include <cstdint>
#include <vector>

#include "host/filter_table.h"
#include "tests/random.h"

using namespace quorvel;

namespace qvapi {

inline std::vector<YcPixel> TestFrame(int32_t width, int32_t height, uint32_t seed) {
  qvtest::Random random(seed);
  std::vector<YcPixel> frame(static_cast<size_t>(width) * height);
  const bool comb = seed % 2 == 1;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const int32_t block = ((r / 16) * 7 + (c / 16) * 13 + static_cast<int32_t>(seed)) % 9;
      int32_t y = 300 + block * 420 + random.In(-12, 12);
      if (comb && (r % 2) == 1 && c < width / 2) y += 900;
      const bool skin = block == 4;
      frame[static_cast<size_t>(r) * width + c] =
          YcPixel{static_cast<int16_t>(y), static_cast<int16_t>(skin ? -300 : random.In(-40, 40)),
                  static_cast<int16_t>(skin ? 450 : random.In(-40, 40))};
    }
  return frame;
}

}  // namespace qvapi
