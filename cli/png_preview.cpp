// SPDX-License-Identifier: BSD-2-Clause
#include "cli/png_preview.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quorvel {

namespace {

uint8_t ToByte(double v) {
  // Rounds to nearest, then clamps, so that matrix results outside 0..1 saturate instead of
  // wrapping in the cast: 1.2 gives 306 and is stored as 255, -0.2 gives -51 and is stored as 0.
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// Luma 0..1 and colour differences -0.5..0.5 as RGB, by the BT.601 matrix.
void StoreRgb(uint8_t* rgb, double y, double pb, double pr) {
  // Mid grey with pr = 0.5: red is 1.201 and saturates at 255, green is 0.142932 and gives 36,
  // blue stays 0.5 and gives 128.
  rgb[0] = ToByte(y + 1.402 * pr);
  rgb[1] = ToByte(y - 0.344136 * pb - 0.714136 * pr);
  rgb[2] = ToByte(y + 1.772 * pb);
}

// Shared by RenderPicture and RenderView, which differ in `lumaWhite` alone. Chroma is divided by
// 4096 for both, so +-2048 becomes the +-0.5 that StoreRgb takes.
RgbImage Render(const int16_t* yc, int32_t width, int32_t height, double lumaWhite) {
  RgbImage image;
  image.width = width;
  image.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  image.rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i)
    StoreRgb(&image.rgb[3 * i], yc[3 * i] / lumaWhite, yc[3 * i + 1] / 4096.0,
             yc[3 * i + 2] / 4096.0);
  return image;
}

// Sample `column` of `row` of plane `plane`, one byte or two little-endian.
uint32_t SampleOf(const QuorvelPicture& p, int plane, int32_t row, int32_t column) {
  // The stride is applied to a byte pointer, so it counts bytes, whatever the depth; the column
  // counts samples and is doubled below for two-byte ones.
  const uint8_t* line = static_cast<const uint8_t*>(p.data[plane]) + row * p.stride[plane];
  if (p.bit_depth == 8) return line[column];
  return line[2 * column] | (uint32_t{line[2 * column + 1]} << 8);
}

// libpng hands over the encoded data in pieces. The io pointer is the vector that EncodePng
// registered, and appending in call order builds the file.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  // A C++ exception must not unwind through libpng's C frames, so a failed insert becomes a libpng
  // error, which lands at the setjmp in EncodePng.
  try {
    out->insert(out->end(), data, data + size);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// Memory output has nothing to flush. A null callback would not do: libpng then falls back on its
// stdio flush, which takes the io pointer for a FILE*.
void NoFlush(png_structp) {}

struct Glyph {
  char character;
  uint8_t rows[7];  // 5 bits a row, the leftmost pixel in bit 4
};

// The advance is the glyph's width and one blank column between neighbours.
constexpr int32_t kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

// Letters stand here as capitals only, because DrawText upper-cases each character before the
// lookup.
constexpr Glyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0c, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {':', {0x00, 0x04, 0x04, 0x00, 0x04, 0x04, 0x00}},
    {'=', {0x00, 0x00, 0x1f, 0x00, 0x1f, 0x00, 0x00}},
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e}},
    {'D', {0x1e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1e}},
    {'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}},
    {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}},
    {'G', {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f}},
    {'H', {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {'I', {0x0e, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
    {'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
    {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'Q', {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d}},
    {'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}},
    {'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}},
    {'X', {0x11, 0x11, 0x0a, 0x04, 0x0a, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0a, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}},

};

const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.character == c) return &g;
  return nullptr;
}

// Fills columns x0..x1-1 and rows y0..y1-1, clipped to the image: x0 = -3 and x1 = 2 fill columns
// 0 and 1. A box wholly outside runs no iterations, so callers may pass coordinates beyond the
// edges.
void FillBox(RgbImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t level) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
      uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      p[0] = p[1] = p[2] = level;
    }
}

}  // namespace

RgbImage RenderPlanar(const QuorvelPicture& p) {
  // The starting values are those of 4:2:2, chroma halved across and full height down, and hold
  // for a layout not named below. With 4:1:1, pixel column 7 reads chroma column 7 >> 2 = 1.
  int shiftX = 1, shiftY = 0;
  if (p.layout == QUORVEL_420) shiftY = 1;
  if (p.layout == QUORVEL_444) shiftX = 0;
  if (p.layout == QUORVEL_411) shiftX = 2;
  const bool chroma = p.layout != QUORVEL_MONO;
  // Black, white and the neutral chroma of the picture's depth and range.
  const double scale = static_cast<double>(1 << (p.bit_depth - 8));
  // The depth must be at least 8, or the shift for `scale` would be negative.
  const double maximum = static_cast<double>((1 << p.bit_depth) - 1);
  // At 10 bits limited, scale is 4, black 64 and the luma span 876, so sample 940 gives (940 - 64)
  // / 876 = 1.0.
  const double black = p.full_range ? 0.0 : 16 * scale;
  const double lumaSpan = p.full_range ? maximum : 219 * scale;
  const double chromaSpan = p.full_range ? maximum : 224 * scale;
  const double neutral = 128 * scale;
  RgbImage image;
  image.width = p.width;
  image.height = p.height;
  image.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
  for (int32_t r = 0; r < p.height; ++r)
    for (int32_t c = 0; c < p.width; ++c) {
      const double y = (SampleOf(p, 0, r, c) - black) / lumaSpan;
      // These zeros stay for a mono picture, whose chroma planes are not read, and make its three
      // channels equal.
      double pb = 0, pr = 0;
      if (chroma) {
        pb = (SampleOf(p, 1, r >> shiftY, c >> shiftX) - neutral) / chromaSpan;
        pr = (SampleOf(p, 2, r >> shiftY, c >> shiftX) - neutral) / chromaSpan;
      }
      StoreRgb(&image.rgb[(static_cast<size_t>(r) * p.width + c) * 3], y, pb, pr);
    }
  return image;
}

// 4096 maps to 1.0, so luma above it saturates at 255 in ToByte.
RgbImage RenderPicture(const int16_t* yc, int32_t width, int32_t height) {
  return Render(yc, width, height, 4096.0);
}

// On this scale 8191 gives 255, and 4096, white in RenderPicture, gives only 128.
RgbImage RenderView(const int16_t* yc, int32_t width, int32_t height) {
  return Render(yc, width, height, 8191.0);
}

// The top-left panel sets the size the others must match; a different one throws
// std::invalid_argument, and the partly filled grid is dropped.
RgbImage ComposeGrid(const RgbImage& topLeft, const RgbImage& topRight, const RgbImage& bottomLeft,
                     const RgbImage& bottomRight) {
  const int32_t w = topLeft.width, h = topLeft.height;
  RgbImage grid;
  grid.width = 2 * w;
  grid.height = 2 * h;
  grid.rgb.resize(static_cast<size_t>(grid.width) * grid.height * 3);
  const RgbImage* panels[4] = {&topLeft, &topRight, &bottomLeft, &bottomRight};
  for (int p = 0; p < 4; ++p) {
    if (panels[p]->width != w || panels[p]->height != h)
      throw std::invalid_argument("grid panels differ in size");
    for (int32_t r = 0; r < h; ++r) {
      // p / 2 selects the upper or lower half and p % 2 the left or right. With 4 x 2 panels, row
      // 1 of panel 3 starts at pixel (1 * 2 + 1) * 8 + 4 = 28, byte 84.
      const size_t to = ((static_cast<size_t>(p / 2) * h + r) * grid.width + (p % 2) * w) * 3;
      std::memcpy(&grid.rgb[to], &panels[p]->rgb[static_cast<size_t>(r) * w * 3],
                  static_cast<size_t>(w) * 3);
    }
  }
  return grid;
}

// The box is n * 6 + 1 glyph pixels wide, where the blank column after the last glyph serves as
// the right margin, and 9 high: three characters at scale 2 take 38 x 18 pixels.
void DrawText(RgbImage& image, int32_t x, int32_t y, const std::string& text, int32_t scale) {
  const int32_t n = static_cast<int32_t>(text.size());
  // A margin of one glyph pixel around the text keeps it apart from the picture.
  FillBox(image, x, y, x + (n * kGlyphAdvance + 1) * scale, y + (kGlyphHeight + 2) * scale, 32);
  for (int32_t i = 0; i < n; ++i) {
    // toupper is undefined for negative values other than EOF, so a char that may be signed goes
    // through unsigned char first.
    const Glyph* g =
        FindGlyph(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    // The position comes from `i`, so a character without a glyph still takes up its cell and the
    // rest stay in place.
    if (!g) continue;
    for (int32_t r = 0; r < kGlyphHeight; ++r)
      for (int32_t c = 0; c < kGlyphWidth; ++c) {
        // The mask runs from bit 4 at column 0 down to bit 0 at column 4.
        if (!(g->rows[r] & (0x10 >> c))) continue;
        // The leading 1 is the margin: column 3 of the third character at scale 2 starts at x + (1
        // + 12 + 3) * 2 = x + 32.
        const int32_t px = x + (1 + i * kGlyphAdvance + c) * scale;
        const int32_t py = y + (1 + r) * scale;
        FillBox(image, px, py, px + scale, py + scale, 255);
      }
  }
}

// Widths below 400 give 1, 400 gives 2, and from 1200 on it stays at 4.
int32_t LabelScale(int32_t panelWidth) {
  return std::clamp(panelWidth / 400 + 1, 1, 4);
}

void LabelPanel(RgbImage& panel, const std::string& text) {
  DrawText(panel, 0, 0, text, LabelScale(panel.width));
}

// The width and height repeat the box size computed in DrawText and must change with it, or the
// note is off centre. A note larger than the panel starts at 0 and loses its far end instead of
// both.
void NotePanel(RgbImage& panel, const std::string& text) {
  const int32_t scale = LabelScale(panel.width);
  const int32_t width = (static_cast<int32_t>(text.size()) * kGlyphAdvance + 1) * scale;
  const int32_t height = (kGlyphHeight + 2) * scale;
  DrawText(panel, std::max(0, (panel.width - width) / 2), std::max(0, (panel.height - height) / 2),
           text, scale);
}

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  // Errors in the libpng calls below jump back here with a non-zero value, so this has to come
  // before them. The one failure path also serves a null `info`, which the destroy call accepts.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  // The encoder keeps the address of `out`, which therefore has to outlive the last write call.
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  // Eight bits and three channels match the layout of RgbImage::rgb. libpng refuses a zero width
  // or height, which ends in the exception above.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // libpng reads width * 3 bytes from each pointer without knowing the vector's size, so `rgb`
  // must hold all width * height * 3 bytes.
  for (int32_t r = 0; r < image.height; ++r)
    png_write_row(png, image.rgb.data() + static_cast<size_t>(r) * image.width * 3);
  // Finishes the compressed stream and writes the closing chunk; without it the file is
  // incomplete.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quorvel
