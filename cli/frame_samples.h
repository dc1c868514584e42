// The filter's own samples of a frame, for the preview picture, which is
// drawn from them (the filter's luma has more steps than an 8-bit sample).
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>

#include "cli/stream_format.h"
#include "picture/picture_format.h"

namespace quorvel {

// A stream's frames as the library's converter describes them.
PictureFormat PictureFormatOf(const StreamFormat& format);

// The planes of a picture laid over a frame (PicturePlanes or
// MutablePicturePlanes).
template <typename Planes = PicturePlanes>
Planes PlanesOf(const QuorvelPicture& picture) {
  Planes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = static_cast<uint8_t*>(picture.data[i]);
    planes.stride[i] = picture.stride[i];
  }
  return planes;
}

// Frame `frame` of a stream of `format` as the filter sees it: width x
// height pixels, unpadded, three samples each (y, cb, cr).
void FrameSamples(const StreamFormat& format, const SourceFrame& frame, int16_t* yc);

}  // namespace quorvel
