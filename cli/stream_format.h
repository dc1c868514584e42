// SPDX-License-Identifier: BSD-2-Clause
// What a stream carries: its kind, frame geometry and sample layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

enum class StreamKind { kY4m, kYc };

// Frames may be at most this many pixels along either side, and this many
// in all; anything larger is taken for a corrupt header.
constexpr int64_t kMaxDimension = 32768;
constexpr int64_t kMaxPixels = int64_t{16384} * 8192;

struct StreamFormat {
  StreamKind kind = StreamKind::kY4m;
  int32_t width = 0;
  int32_t height = 0;

  // Y4M only.
  std::string header;       // the header line as read, without '\n'
  std::string colourSpace;  // the C tag's value ("420jpeg" when absent)
  int bitDepth = 8;         // 8 to 16; above 8 each sample is 2 bytes, little-endian
  bool fullRange = false;   // XCOLORRANGE=FULL
  bool hasChroma = true;    // false for mono
  int chromaShiftX = 1;     // chroma plane width = ceil(width / 2^shift)
  int chromaShiftY = 1;

  int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
  int32_t chromaWidth() const { return (width + (1 << chromaShiftX) - 1) >> chromaShiftX; }
  int32_t chromaHeight() const { return (height + (1 << chromaShiftY) - 1) >> chromaShiftY; }
  size_t lumaBytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerSample();
  }
  size_t chromaPlaneBytes() const {
    return hasChroma ? static_cast<size_t>(chromaWidth()) * static_cast<size_t>(chromaHeight()) *
                           bytesPerSample()
                     : 0;
  }
  // The bytes of one frame's samples (raw YC: 6 per pixel).
  size_t frameBytes() const {
    if (kind == StreamKind::kYc)
      return static_cast<size_t>(width) * static_cast<size_t>(height) * 6;
    return lumaBytes() + 2 * chromaPlaneBytes();
  }
};

// One frame as it came from the input.
struct SourceFrame {
  std::string parameters;      // Y4M: what followed "FRAME" on its line, verbatim
  std::vector<uint8_t> bytes;  // the frame's samples
};

}  // namespace quorvel
