// SPDX-License-Identifier: BSD-2-Clause
// A picture as the library's callers hand it over: its geometry and sample
// layout, and where each plane's rows lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// How the samples lie in the planes. Planar: luma, Cb and Cr each in a plane
// of its own. Semi-planar (NV12, NV21): luma, then one plane of interleaved
// chroma pairs, Cb first or Cr first; above 8 bits each sample sits in the
// high bits of its 16-bit word (P010, P012, P016). Packed 4:2:2, 8 bits: two
// pixels in four bytes of plane 0, in the byte order of the name. Packed RGB,
// 8 bits: four bytes a pixel in plane 0, the fourth kept as it came.
enum class Packing { kPlanar, kNv12, kNv21, kYuyv, kUyvy, kYvyu, kRgba, kBgra };

// Where one component's samples lie: in `plane`, sample `first` of a row
// and every `step` samples after it.
struct SamplePlace {
  int plane = 0;
  int first = 0;
  int step = 1;
};

struct PictureFormat {
  int32_t width = 0;
  int32_t height = 0;
  int bitDepth = 8;        // 8 to 16; above 8 each sample is 2 bytes, little-endian
  bool fullRange = false;  // samples span 0..2^bitDepth - 1, else the limited range
  bool hasChroma = true;   // false: mono, luma only
  int chromaShiftX = 1;    // chroma plane width = ceil(width / 2^shift), 0..2
  int chromaShiftY = 1;    // 0..1
  Packing packing = Packing::kPlanar;
  bool bt601 = false;  // RGB only: the BT.601 matrix, else BT.709

  int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
  int32_t chromaWidth() const { return (width + (1 << chromaShiftX) - 1) >> chromaShiftX; }
  int32_t chromaHeight() const { return (height + (1 << chromaShiftY) - 1) >> chromaShiftY; }
  // The sample bytes of one row, padding aside.
  size_t lumaRowBytes() const { return static_cast<size_t>(width) * bytesPerSample(); }
  size_t chromaRowBytes() const { return static_cast<size_t>(chromaWidth()) * bytesPerSample(); }

  bool semiPlanar() const { return packing == Packing::kNv12 || packing == Packing::kNv21; }
  bool packed422() const {
    return packing == Packing::kYuyv || packing == Packing::kUyvy || packing == Packing::kYvyu;
  }
  bool rgb() const { return packing == Packing::kRgba || packing == Packing::kBgra; }
  // Semi-planar pictures above 8 bits keep their samples in the high bits:
  // a sample is its word shifted right by this.
  int sampleShift() const { return semiPlanar() && bitDepth > 8 ? 16 - bitDepth : 0; }

  // The planes a picture of this format has, and each one's rows and bytes
  // of samples a row.
  int planeCount() const {
    if (packing == Packing::kPlanar) return hasChroma ? 3 : 1;
    return semiPlanar() ? 2 : 1;
  }
  int32_t planeRows(int plane) const { return plane == 0 ? height : chromaHeight(); }
  size_t planeRowBytes(int plane) const {
    if (packed422()) return 4 * static_cast<size_t>(chromaWidth());
    if (rgb()) return 4 * static_cast<size_t>(width);
    if (plane == 0) return lumaRowBytes();
    return semiPlanar() ? 2 * chromaRowBytes() : chromaRowBytes();
  }

  // Where luma, Cb and Cr lie (YUV layouts).
  SamplePlace lumaPlace() const {
    if (packed422()) return {0, packing == Packing::kUyvy ? 1 : 0, 2};
    return {0, 0, 1};
  }
  SamplePlace cbPlace() const {
    switch (packing) {
      case Packing::kNv12:
        return {1, 0, 2};
      case Packing::kNv21:
        return {1, 1, 2};
      case Packing::kYuyv:
        return {0, 1, 4};
      case Packing::kUyvy:
        return {0, 0, 4};
      case Packing::kYvyu:
        return {0, 3, 4};
      default:
        return {1, 0, 1};
    }
  }
  SamplePlace crPlace() const {
    switch (packing) {
      case Packing::kNv12:
        return {1, 1, 2};
      case Packing::kNv21:
        return {1, 0, 2};
      case Packing::kYuyv:
        return {0, 3, 4};
      case Packing::kUyvy:
        return {0, 2, 4};
      case Packing::kYvyu:
        return {0, 1, 4};
      default:
        return {2, 0, 1};
    }
  }
  // RGB layouts: the byte of R and of B in a pixel's four (G is byte 1, the
  // fourth byte is kept).
  int redByte() const { return packing == Packing::kBgra ? 2 : 0; }
  int blueByte() const { return packing == Packing::kBgra ? 0 : 2; }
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

// A picture of one of the interleaved packings: semi-planar 4:2:0, packed
// 4:2:2, or RGB (which the filter sees as 4:4:4).
constexpr PictureFormat MakePackedFormat(int32_t width, int32_t height, int bitDepth,
                                         bool fullRange, Packing packing, bool bt601 = false) {
  PictureFormat f = MakePictureFormat(width, height, bitDepth, fullRange, ChromaLayout::k444);
  f.packing = packing;
  f.bt601 = bt601 && (packing == Packing::kRgba || packing == Packing::kBgra);
  const bool semiPlanar = packing == Packing::kNv12 || packing == Packing::kNv21;
  const bool packed422 =
      packing == Packing::kYuyv || packing == Packing::kUyvy || packing == Packing::kYvyu;
  f.chromaShiftX = semiPlanar || packed422 ? 1 : 0;
  f.chromaShiftY = semiPlanar ? 1 : 0;
  return f;
}

// Plane 0 is luma, 1 and 2 Cb and Cr (unused without chroma, and may then be
// null); the interleaved packings use the planes planeCount() gives. Row r of
// plane i starts at data[i] + r * stride[i]; a stride may exceed the row's
// bytes, and the bytes past a row are the owner's: never read as samples nor
// written.
struct PicturePlanes {
  const uint8_t* data[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t stride[3] = {0, 0, 0};
};

struct MutablePicturePlanes {
  uint8_t* data[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t stride[3] = {0, 0, 0};
};

}  // namespace quorvel
