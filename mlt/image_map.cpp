// SPDX-License-Identifier: BSD-2-Clause
#include "mlt/image_map.h"

#include <cstddef>
#include <cstring>

namespace quorvel_mlt {

mlt_image_format FormatToRequest(mlt_image_format format) {
  return format == mlt_image_yuv422p16 ? mlt_image_yuv422p16 : mlt_image_none;
}

bool Takes(mlt_image_format format) {
  switch (format) {
    case mlt_image_yuv420p:
    case mlt_image_yuv422:
    case mlt_image_yuv422p16:
    case mlt_image_rgba:
    case mlt_image_rgb:
      return true;
    default:
      return false;
  }
}

mlt_image_format FormatToConvertTo(mlt_image_format asked) {
  return Takes(asked) ? asked : mlt_image_yuv422;
}

namespace {

// MLT's planar layouts: the planes one after another, each row exactly its
// samples, chroma widths (and 4:2:0 heights) halved and rounded down. The
// library rounds them up, so only even sizes match.
QuorvelPicture Planar(uint8_t* image, int width, int height, int layout, int bit_depth,
                      const ImageFacts& facts) {
  const ptrdiff_t sample = bit_depth > 8 ? 2 : 1;
  const ptrdiff_t chroma_rows = layout == QUORVEL_420 ? height / 2 : height;
  QuorvelPicture p{};
  p.width = width;
  p.height = height;
  p.bit_depth = bit_depth;
  p.layout = layout;
  p.full_range = facts.full_range;
  p.scan = facts.scan;
  p.stride[0] = width * sample;
  p.stride[1] = p.stride[2] = (width / 2) * sample;
  p.data[0] = image;
  p.data[1] = image + p.stride[0] * height;
  p.data[2] = static_cast<uint8_t*>(p.data[1]) + p.stride[1] * chroma_rows;
  return p;
}

// Packed 4:2:2 (Y0 U Y1 V) filtered through planes of its own samples: no
// sample is resampled, and every plane goes back, since the diagnostic views
// write chroma too.
int FilterPacked(QuorvelContext* context, uint8_t* image, int width, int height,
                 const ImageFacts& facts, std::vector<uint8_t>* scratch) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 2;
  scratch->resize(luma + 2 * chroma);
  uint8_t* y = scratch->data();
  uint8_t* u = y + luma;
  uint8_t* v = u + chroma;
  for (size_t i = 0; i < chroma; ++i) {
    const uint8_t* s = image + 4 * i;
    y[2 * i] = s[0];
    u[i] = s[1];
    y[2 * i + 1] = s[2];
    v[i] = s[3];
  }
  QuorvelPicture p = Planar(y, width, height, QUORVEL_422, 8, facts);
  const int rc = quorvel_filter(context, &p, &p);
  if (rc != QUORVEL_OK) return rc;
  for (size_t i = 0; i < chroma; ++i) {
    uint8_t* d = image + 4 * i;
    d[0] = y[2 * i];
    d[1] = u[i];
    d[2] = y[2 * i + 1];
    d[3] = v[i];
  }
  return QUORVEL_OK;
}

// 8-bit RGBA, four bytes a pixel, rows exactly their pixels.
QuorvelPicture Rgba(uint8_t* image, int width, int height, const ImageFacts& facts) {
  QuorvelPicture p{};
  p.width = width;
  p.height = height;
  p.bit_depth = 8;
  p.layout = QUORVEL_RGBA;
  p.scan = facts.scan;
  p.matrix = facts.matrix;
  p.stride[0] = static_cast<ptrdiff_t>(width) * 4;
  p.data[0] = image;
  return p;
}

// 24-bit RGB through RGBA of its own: the library's RGB layouts are four
// bytes a pixel. Only R, G and B go back, so the image is as it came
// wherever the filter leaves a pixel alone.
int FilterRgb(QuorvelContext* context, uint8_t* image, int width, int height,
              const ImageFacts& facts, std::vector<uint8_t>* scratch) {
  const size_t pixels = static_cast<size_t>(width) * height;
  scratch->resize(pixels * 4);
  uint8_t* rgba = scratch->data();
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(rgba + 4 * i, image + 3 * i, 3);
    rgba[4 * i + 3] = 0xff;
  }
  QuorvelPicture p = Rgba(rgba, width, height, facts);
  const int rc = quorvel_filter(context, &p, &p);
  if (rc != QUORVEL_OK) return rc;
  for (size_t i = 0; i < pixels; ++i) std::memcpy(image + 3 * i, rgba + 4 * i, 3);
  return QUORVEL_OK;
}

}  // namespace

int FilterImage(QuorvelContext* context, uint8_t* image, mlt_image_format format, int width,
                int height, const ImageFacts& facts, std::vector<uint8_t>* scratch) {
  if (!image || width < 1 || height < 1) return QUORVEL_EINVAL;
  QuorvelPicture p{};
  switch (format) {
    case mlt_image_rgba:
      p = Rgba(image, width, height, facts);
      return quorvel_filter(context, &p, &p);
    case mlt_image_rgb:
      return FilterRgb(context, image, width, height, facts, scratch);
    default:
      break;
  }
  // MLT's YUV layouts halve chroma widths rounding down.
  if (width % 2 != 0) return QUORVEL_EINVAL;
  switch (format) {
    case mlt_image_yuv420p:
      if (height % 2 != 0) return QUORVEL_EINVAL;
      p = Planar(image, width, height, QUORVEL_420, 8, facts);
      break;
    case mlt_image_yuv422p16:
      p = Planar(image, width, height, QUORVEL_422, 16, facts);
      break;
    case mlt_image_yuv422:
      return FilterPacked(context, image, width, height, facts, scratch);
    default:
      return QUORVEL_EINVAL;
  }
  return quorvel_filter(context, &p, &p);
}

}  // namespace quorvel_mlt
