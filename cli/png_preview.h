// Preview pictures: the filter's pixels as RGB, four of them in a 2 x 2 grid,
// encoded as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// The filter's samples, three a pixel (y, cb, cr), unpadded rows. A picture:
// luma 0..4096 is black to white; chroma +-2048 spans the colour difference
// range (BT.601 matrix).
RgbImage RenderPicture(const int16_t* yc, int32_t width, int32_t height);
// A diagnostic view: luma 0..8191 is black to white, chroma as for a picture.
RgbImage RenderView(const int16_t* yc, int32_t width, int32_t height);

// Four pictures of one size: top left, top right, bottom left, bottom right.
RgbImage ComposeGrid(const RgbImage& topLeft, const RgbImage& topRight, const RgbImage& bottomLeft,
                     const RgbImage& bottomRight);

// The image as an 8-bit RGB PNG file. Throws std::runtime_error.
std::vector<uint8_t> EncodePng(const RgbImage& image);

}  // namespace quorvel
