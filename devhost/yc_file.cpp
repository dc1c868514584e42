// SPDX-License-Identifier: BSD-2-Clause
#include "devhost/yc_file.h"

namespace devhost {

using namespace quorvel;

// Converts between raw bytes and images, six bytes a pixel. Decoding checks the total length
// before it builds a frame, and an empty stream succeeds with no frames.
bool DecodeYcFrames(const std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                    std::vector<Image>& frames) {
  frames.clear();
  const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 6;
  // The zero test must come first, since the remainder would divide by zero. At 2x2 a frame is 24
  // bytes: 48 give two frames, 50 are refused.
  if (frameBytes == 0 || bytes.size() % frameBytes != 0) return false;
  for (size_t at = 0; at < bytes.size(); at += frameBytes) {
    Image image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const uint8_t* p = &bytes[at + i * 6];
      // The bytes FF FF combine to 65535, which the cast turns into -1.
      auto sample = [](const uint8_t* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); };
      image.pixels[i] = YcPixel{sample(p), sample(p + 2), sample(p + 4)};
    }
    frames.push_back(std::move(image));
  }
  return true;
}

std::vector<uint8_t> EncodeYcFrames(const std::vector<Image>& frames) {
  std::vector<uint8_t> bytes;
  for (const Image& image : frames) {
    for (const YcPixel& p : image.pixels) {
      for (int16_t s : {p.y, p.cb, p.cr}) {
        const uint16_t u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
      }
    }
  }
  return bytes;
}

}  // namespace devhost
