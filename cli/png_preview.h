// SPDX-License-Identifier: BSD-2-Clause
// Preview pictures: pictures of the library and the filter's pixels as RGB,
// four of them in a 2 x 2 grid, encoded as PNG.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// A picture as quorvel_filter takes and gives it, of any bit depth, range
// and layout (the filter's views too, which it gives in the picture's own
// format): luma black to white over its range, the colour difference of the
// chroma samples over each pixel by the BT.601 matrix; mono pictures grey.
RgbImage RenderPlanar(const QuorvelPicture& picture);

// The filter's samples, three a pixel (y, cb, cr), unpadded rows. A picture:
// luma 0..4096 is black to white; chroma +-2048 spans the colour difference
// range (BT.601 matrix).
RgbImage RenderPicture(const int16_t* yc, int32_t width, int32_t height);
// A diagnostic view: luma 0..8191 is black to white, chroma as for a picture.
RgbImage RenderView(const int16_t* yc, int32_t width, int32_t height);

// Four pictures of one size: top left, top right, bottom left, bottom right.
RgbImage ComposeGrid(const RgbImage& topLeft, const RgbImage& topRight, const RgbImage& bottomLeft,
                     const RgbImage& bottomRight);

// Writes `text` (capitals, digits and : , . ( ) - / =; other characters as
// spaces) in white on a dark box with its top-left corner at (x, y), in
// glyphs of 5 x 7 pixels magnified `scale` times. What falls outside the
// image is cut off.
void DrawText(RgbImage& image, int32_t x, int32_t y, const std::string& text, int32_t scale);

// The magnification at which labels read on a panel of this width.
int32_t LabelScale(int32_t panelWidth);

// A panel's name in its top-left corner.
void LabelPanel(RgbImage& panel, const std::string& text);

// A note across the middle of a panel, for what the panel would otherwise
// leave unsaid (a plain black interlace view of a progressive frame).
void NotePanel(RgbImage& panel, const std::string& text);

// The image as an 8-bit RGB PNG file. Throws std::runtime_error.
std::vector<uint8_t> EncodePng(const RgbImage& image);

}  // namespace quorvel
