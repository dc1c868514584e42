// SPDX-License-Identifier: BSD-2-Clause
#include "obs/frame_map.h"

namespace quorvel_obs {

bool LayoutOf(video_format format, FrameLayout* layout) {
  switch (format) {
    case VIDEO_FORMAT_I420:
      *layout = {QUORVEL_420, 8, 3};
      return true;
    case VIDEO_FORMAT_I422:
      *layout = {QUORVEL_422, 8, 3};
      return true;
    case VIDEO_FORMAT_I444:
      *layout = {QUORVEL_444, 8, 3};
      return true;
    // Planar high-bit formats hold each sample in the low bits of a
    // little-endian word, as the library's planar layouts do.
    case VIDEO_FORMAT_I010:
      *layout = {QUORVEL_420, 10, 3};
      return true;
    case VIDEO_FORMAT_I210:
      *layout = {QUORVEL_422, 10, 3};
      return true;
    case VIDEO_FORMAT_I412:
      *layout = {QUORVEL_444, 12, 3};
      return true;
    case VIDEO_FORMAT_NV12:
      *layout = {QUORVEL_NV12, 8, 2};
      return true;
    // P010 holds its samples in the high bits, as the library's NV12
    // layout does above 8 bits.
    case VIDEO_FORMAT_P010:
      *layout = {QUORVEL_NV12, 10, 2};
      return true;
    case VIDEO_FORMAT_YUY2:
      *layout = {QUORVEL_YUYV, 8, 1};
      return true;
    case VIDEO_FORMAT_UYVY:
      *layout = {QUORVEL_UYVY, 8, 1};
      return true;
    case VIDEO_FORMAT_YVYU:
      *layout = {QUORVEL_YVYU, 8, 1};
      return true;
    case VIDEO_FORMAT_Y800:
      *layout = {QUORVEL_MONO, 8, 1};
      return true;
    case VIDEO_FORMAT_RGBA:
      *layout = {QUORVEL_RGBA, 8, 1};
      return true;
    // BGRX's fourth byte is unused; the library keeps it as it came.
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
      *layout = {QUORVEL_BGRA, 8, 1};
      return true;
    case VIDEO_FORMAT_NONE:
    case VIDEO_FORMAT_BGR3:
    case VIDEO_FORMAT_I40A:
    case VIDEO_FORMAT_I42A:
    case VIDEO_FORMAT_YUVA:
    case VIDEO_FORMAT_AYUV:
    case VIDEO_FORMAT_YA2L:
      return false;
  }
  return false;
}

bool PictureOf(video_format format, uint8_t* const data[], const uint32_t linesize[], int width,
               int height, bool full_range, int matrix, int scan, QuorvelPicture* picture) {
  FrameLayout layout;
  if (!LayoutOf(format, &layout)) return false;
  QuorvelPicture p = {};
  p.width = width;
  p.height = height;
  p.bit_depth = layout.bit_depth;
  p.layout = layout.layout;
  p.full_range = full_range ? 1 : 0;
  for (int i = 0; i < layout.planes; ++i) {
    p.data[i] = data[i];
    p.stride[i] = static_cast<ptrdiff_t>(linesize[i]);
  }
  p.scan = scan;
  p.matrix = matrix;
  *picture = p;
  return true;
}

}  // namespace quorvel_obs
