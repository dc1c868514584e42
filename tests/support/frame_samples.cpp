// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/frame_samples.h"

#include <cstring>
#include <vector>

#include "cli/frame_filter.h"
// The conversion quorvel_filter itself uses.
#include "picture/sample_conversion.h"

namespace quorvel {

void FrameSamples(const StreamFormat& format, const SourceFrame& frame, int16_t* yc) {
  const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
  if (format.kind == StreamKind::kYc) {
    // Raw YC frames are the filter's samples already, byte for byte.
    std::memcpy(yc, frame.bytes.data(), pixels * sizeof(YcPixel));
    return;
  }
  std::vector<YcPixel> samples(pixels);
  SampleConverter(PictureFormatOf(format))
      .ToYc(PlanesOf(FramePicture(format, frame.bytes.data())), samples.data());
  std::memcpy(yc, samples.data(), pixels * sizeof(YcPixel));
}

}  // namespace quorvel
