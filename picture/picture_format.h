// A planar picture as the library's callers hand it over: its geometry and
// sample layout, and where each plane's rows lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

struct PictureFormat {
  int32_t width = 0;
  int32_t height = 0;
  int bitDepth = 8;        // 8 to 16; above 8 each sample is 2 bytes, little-endian
  bool fullRange = false;  // samples span 0..2^bitDepth - 1, else the limited range
  bool hasChroma = true;   // false: mono, luma only
  int chromaShiftX = 1;    // chroma plane width = ceil(width / 2^shift), 0..2
  int chromaShiftY = 1;    // 0..1

  int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
  int32_t chromaWidth() const { return (width + (1 << chromaShiftX) - 1) >> chromaShiftX; }
  int32_t chromaHeight() const { return (height + (1 << chromaShiftY) - 1) >> chromaShiftY; }
  // The sample bytes of one row, padding aside.
  size_t lumaRowBytes() const { return static_cast<size_t>(width) * bytesPerSample(); }
  size_t chromaRowBytes() const { return static_cast<size_t>(chromaWidth()) * bytesPerSample(); }
};

// The chroma subsamplings pictures come in.
enum class ChromaLayout { k420, k422, k444, k411, kMono };

constexpr PictureFormat MakePictureFormat(int32_t width, int32_t height, int bitDepth,
                                          bool fullRange, ChromaLayout layout) {
  PictureFormat f;
  f.width = width;
  f.height = height;
  f.bitDepth = bitDepth;
  f.fullRange = fullRange;
  f.hasChroma = layout != ChromaLayout::kMono;
  f.chromaShiftX = layout == ChromaLayout::k411                                   ? 2
                   : layout == ChromaLayout::k420 || layout == ChromaLayout::k422 ? 1
                                                                                  : 0;
  f.chromaShiftY = layout == ChromaLayout::k420 ? 1 : 0;
  return f;
}

// Plane 0 is luma, 1 and 2 Cb and Cr (unused without chroma, and may then be
// null). Row r of plane i starts at data[i] + r * stride[i]; a stride may
// exceed the row's bytes, and the bytes past a row are the owner's: never
// read as samples nor written.
struct PicturePlanes {
  const uint8_t* data[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t stride[3] = {0, 0, 0};
};

struct MutablePicturePlanes {
  uint8_t* data[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t stride[3] = {0, 0, 0};
};

}  // namespace quorvel
