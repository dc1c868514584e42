// SPDX-License-Identifier: BSD-2-Clause
// The command's frames as the filter's own samples, by the library's
// conversions, for the tests, the fuzzer and the conversion benchmark that
// hold the command's output to the reference stages.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>

#include "cli/stream_format.h"
#include "picture/picture_format.h"

namespace quorvel {

// A stream's frames as the library's converter describes them.
inline PictureFormat PictureFormatOf(const StreamFormat& f) {
  PictureFormat p;
  p.width = f.width;
  p.height = f.height;
  p.bitDepth = f.bitDepth;
  p.fullRange = f.fullRange;
  p.hasChroma = f.hasChroma;
  p.chromaShiftX = f.chromaShiftX;
  p.chromaShiftY = f.chromaShiftY;
  return p;
}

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
