#include "cli/frame_samples.h"

#include <cstring>
#include <vector>

#include "cli/frame_filter.h"
// The public API takes a picture in and gives a picture back, never the
// samples it filtered; for the preview picture a Y4M frame is converted here
// with the conversion quorvel_filter itself uses.
#include "picture/sample_conversion.h"

namespace quorvel {

void FrameSamples(const StreamFormat& format, const SourceFrame& frame, int16_t* yc) {
  const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
  if (format.kind == StreamKind::kYc) {
    // Raw YC frames are the filter's samples already, byte for byte.
    std::memcpy(yc, frame.bytes.data(), pixels * sizeof(YcPixel));
    return;
  }
  const QuorvelPicture picture = FramePicture(format, frame.bytes.data());
  PictureFormat f;
  f.width = picture.width;
  f.height = picture.height;
  f.bitDepth = picture.bit_depth;
  f.fullRange = picture.full_range == 1;
  f.hasChroma = format.hasChroma;
  f.chromaShiftX = format.chromaShiftX;
  f.chromaShiftY = format.chromaShiftY;
  PicturePlanes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = static_cast<const uint8_t*>(picture.data[i]);
    planes.stride[i] = picture.stride[i];
  }
  std::vector<YcPixel> samples(pixels);
  SampleConverter(f).ToYc(planes, samples.data());
  std::memcpy(yc, samples.data(), pixels * sizeof(YcPixel));
}

}  // namespace quorvel
