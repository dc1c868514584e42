#include "cli/png_preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quorvel {

namespace {

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

RgbImage Render(const int16_t* yc, int32_t width, int32_t height, double lumaWhite) {
  RgbImage image;
  image.width = width;
  image.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  image.rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const double y = yc[3 * i] / lumaWhite;
    const double pb = yc[3 * i + 1] / 4096.0;
    const double pr = yc[3 * i + 2] / 4096.0;
    image.rgb[3 * i] = ToByte(y + 1.402 * pr);
    image.rgb[3 * i + 1] = ToByte(y - 0.344136 * pb - 0.714136 * pr);
    image.rgb[3 * i + 2] = ToByte(y + 1.772 * pb);
  }
  return image;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + size);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void NoFlush(png_structp) {}

}  // namespace

RgbImage RenderPicture(const int16_t* yc, int32_t width, int32_t height) {
  return Render(yc, width, height, 4096.0);
}

RgbImage RenderView(const int16_t* yc, int32_t width, int32_t height) {
  return Render(yc, width, height, 8191.0);
}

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
      const size_t to = ((static_cast<size_t>(p / 2) * h + r) * grid.width + (p % 2) * w) * 3;
      std::memcpy(&grid.rgb[to], &panels[p]->rgb[static_cast<size_t>(r) * w * 3],
                  static_cast<size_t>(w) * 3);
    }
  }
  return grid;
}

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t r = 0; r < image.height; ++r)
    png_write_row(png, image.rgb.data() + static_cast<size_t>(r) * image.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quorvel
