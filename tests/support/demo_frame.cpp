// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/demo_frame.h"

#include "picture/sample_conversion.h"

namespace quorvel {

// Turns the generated picture's subsampled planes into one full pixel per position. A chroma row
// holds (width + 1) / 2 samples, so width 5 gives 3, and row 3, column 4 reads chroma index 1 * 3
// + 2 = 5.
devhost::Image GenerateDemoFrame(int32_t index, int32_t width, int32_t height) {
  const DemoPicture p = GenerateDemoPicture(index, width, height);
  const SampleRange range{8, false};
  devhost::Image image(width, height);
  const int32_t cw = (width + 1) / 2;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const size_t ci = static_cast<size_t>(r / 2) * cw + c / 2;
      image.at(r, c) = YcPixel{LumaToYc(p.y[static_cast<size_t>(r) * width + c], range),
                               ChromaToYc(p.cb[ci], range), ChromaToYc(p.cr[ci], range)};
    }
  }
  return image;
}

}  // namespace quorvel
