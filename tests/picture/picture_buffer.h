// SPDX-License-Identifier: BSD-2-Clause
// Pictures in memory for the conversion tests: each plane a block of its
// own, each row followed by padding filled with a sentinel, which the
// conversions must neither take for samples nor write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture_format.h"
#include "tests/random.h"

using namespace quorvel;

namespace qvpicture {

constexpr uint8_t kSentinel = 0xC3;

class PictureBuffer {
 public:
  // `padding`: the bytes past each row of plane i, `padding[i]`.
  explicit PictureBuffer(const quorvel::PictureFormat& f, std::array<size_t, 3> padding = {})
      : format_(f) {
    for (int p = 0; p < planeCount(); ++p) {
      stride_[p] = rowBytes(p) + padding[p];
      planes_[p].assign(stride_[p] * static_cast<size_t>(rows(p)), kSentinel);
    }
  }

  int planeCount() const { return format_.planeCount(); }
  size_t rowBytes(int plane) const { return format_.planeRowBytes(plane); }
  int32_t rows(int plane) const { return format_.planeRows(plane); }
  uint8_t* row(int plane, int32_t r) { return planes_[plane].data() + r * stride_[plane]; }
  const uint8_t* row(int plane, int32_t r) const {
    return planes_[plane].data() + r * stride_[plane];
  }

  // Mono pictures have no chroma planes, the interleaved packings fewer
  // planes: null, as callers may pass them.
  quorvel::PicturePlanes planes() const {
    quorvel::PicturePlanes out;
    for (int p = 0; p < planeCount(); ++p) {
      out.data[p] = planes_[p].data();
      out.stride[p] = static_cast<ptrdiff_t>(stride_[p]);
    }
    return out;
  }
  quorvel::MutablePicturePlanes mutablePlanes() {
    quorvel::MutablePicturePlanes out;
    for (int p = 0; p < planeCount(); ++p) {
      out.data[p] = planes_[p].data();
      out.stride[p] = static_cast<ptrdiff_t>(stride_[p]);
    }
    return out;
  }

  // The sample bytes of every plane, row after row, without the padding.
  std::vector<uint8_t> Samples() const {
    std::vector<uint8_t> out;
    for (int p = 0; p < planeCount(); ++p)
      for (int32_t r = 0; r < rows(p); ++r)
        out.insert(out.end(), row(p, r), row(p, r) + rowBytes(p));
    return out;
  }
  size_t SampleBytes() const {
    size_t n = 0;
    for (int p = 0; p < planeCount(); ++p) n += rowBytes(p) * static_cast<size_t>(rows(p));
    return n;
  }
  // Samples as Samples() gives them.
  void SetSamples(const std::vector<uint8_t>& samples) {
    size_t at = 0;
    for (int p = 0; p < planeCount(); ++p) {
      for (int32_t r = 0; r < rows(p); ++r) {
        for (size_t i = 0; i < rowBytes(p); ++i) row(p, r)[i] = samples[at++];
      }
    }
  }

  bool PaddingIntact() const {
    for (int p = 0; p < planeCount(); ++p)
      for (int32_t r = 0; r < rows(p); ++r)
        for (size_t i = rowBytes(p); i < stride_[p]; ++i)
          if (row(p, r)[i] != kSentinel) return false;
    return true;
  }

  // Whether every sample byte of luma row `r` and, with chroma, of chroma
  // row `chromaRow` is `value`.
  bool RowsHold(int32_t r, int32_t chromaRow, uint8_t value) const {
    for (int p = 0; p < planeCount(); ++p) {
      const int32_t at = p == 0 ? r : chromaRow;
      if (at >= rows(p)) continue;
      for (size_t i = 0; i < rowBytes(p); ++i)
        if (row(p, at)[i] != value) return false;
    }
    return true;
  }

 private:
  quorvel::PictureFormat format_;
  std::array<size_t, 3> stride_{};
  std::array<std::vector<uint8_t>, 3> planes_;
};

// Padding for each plane apart: often none, else a byte, an odd count, or
// as much as a 64-byte alignment might add.
inline std::array<size_t, 3> RandomPadding(qvtest::Random& random) {
  std::array<size_t, 3> padding{};
  for (size_t& p : padding) {
    const uint32_t pick = random.Below(4);
    p = pick == 0 ? 0 : pick == 1 ? 1 : pick == 2 ? 2 * random.Below(8) + 3 : random.Below(64);
  }
  return padding;
}

}  // namespace qvpicture
