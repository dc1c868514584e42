/*
 * Presents a Y4M frame's contiguous bytes as picture planes, and moves whole frames or bands of
 * rows between a stream's bytes and the filter's pixels. The constructor settles the path for
 * good: if samples_ holds a converter, calls go through it, otherwise rows are plain copies. The
 * whole-frame calls are the row calls run from 0 to the height, so both ways share one
 * implementation.
 */
#include "cli/frame_conversion.h"

#include <bit>
#include <cstring>

namespace quorvel {

// A raw YC stream's little-endian samples are YcPixels as they lie in memory.
static_assert(std::endian::native == std::endian::little, "raw YC samples are little-endian");

PictureFormat PictureFormatOf(const StreamFormat& format) {
  PictureFormat f;
  f.width = format.width;
  f.height = format.height;
  f.bitDepth = format.bitDepth;
  f.fullRange = format.fullRange;
  f.hasChroma = format.hasChroma;
  f.chromaShiftX = format.chromaShiftX;
  f.chromaShiftY = format.chromaShiftY;
  return f;
}

namespace {

// One body serves the read-only and the writable view. Nothing is copied, so the planes are valid
// only while the caller's bytes stay where they are.
template <typename Planes, typename Byte>
Planes PlanesOf(const StreamFormat& format, Byte* bytes) {
  const PictureFormat f = PictureFormatOf(format);
  Planes planes;
  planes.data[0] = bytes;
  planes.stride[0] = static_cast<ptrdiff_t>(f.lumaRowBytes());
  if (!format.hasChroma) return planes;
  // Cb follows luma and Cr follows Cb. At 640x360, 8-bit 4:2:0, luma takes 230400 bytes and Cb
  // 57600, so Cb starts at 230400 and Cr at 288000.
  planes.data[1] = bytes + format.lumaBytes();
  planes.data[2] = planes.data[1] + format.chromaPlaneBytes();
  planes.stride[1] = planes.stride[2] = static_cast<ptrdiff_t>(f.chromaRowBytes());
  return planes;
}

}  // namespace

PicturePlanes FramePlanes(const StreamFormat& format, const uint8_t* bytes) {
  return PlanesOf<PicturePlanes>(format, bytes);
}

MutablePicturePlanes MutableFramePlanes(const StreamFormat& format, uint8_t* bytes) {
  return PlanesOf<MutablePicturePlanes>(format, bytes);
}

FrameConverter::FrameConverter(const StreamFormat& format) : format_(format) {
  if (format_.kind == StreamKind::kY4m) samples_.emplace(PictureFormatOf(format_));
}

void FrameConverter::ToYc(const SourceFrame& source, YcPixel* pixels) const {
  ToYcRows(source, pixels, 0, format_.height);
}

void FrameConverter::FromYc(const SourceFrame& source, const YcPixel* result, bool view,
                            std::vector<uint8_t>& out) const {
  // FromYcRows writes through a bare pointer and cannot grow the buffer, so it gets its full size
  // first.
  out.resize(format_.frameBytes());
  FromYcRows(source, result, view, out.data(), 0, format_.height);
}

int32_t FrameConverter::bandRowStep() const {
  // Raw YC rows are copied independently of one another, so they need no step coarser than 1.
  return samples_ ? samples_->bandRowStep() : 1;
}

void FrameConverter::ToYcRows(const SourceFrame& source, YcPixel* pixels, int32_t first,
                              int32_t end) const {
  // An empty or reversed range must stop here: a negative row count cast to size_t below would
  // become a huge copy length.
  if (first >= end) return;
  if (samples_)
    return samples_->ToYcRows(FramePlanes(format_, source.bytes.data()), pixels, first, end);
  // The stream's pixels are the filter's, byte for byte.
  const size_t w = static_cast<size_t>(format_.width);
  // `pixels` advances in whole pixels but the source in bytes, hence sizeof on one side only: at
  // width 640, row 10 is pixel 6400.
  std::memcpy(pixels + first * w, source.bytes.data() + first * w * sizeof(YcPixel),
              static_cast<size_t>(end - first) * w * sizeof(YcPixel));
}

void FrameConverter::FromYcRows(const SourceFrame& source, const YcPixel* result, bool view,
                                uint8_t* out, int32_t first, int32_t end) const {
  if (first >= end) return;
  if (samples_)
    return samples_->FromYcRows(FramePlanes(format_, source.bytes.data()), result, view,
                                MutableFramePlanes(format_, out), first, end);
  // For raw YC the result is the output as it stands; `source` and `view` play no part.
  const size_t w = static_cast<size_t>(format_.width);
  std::memcpy(out + first * w * sizeof(YcPixel), result + first * w,
              static_cast<size_t>(end - first) * w * sizeof(YcPixel));
}

}  // namespace quorvel
