// SPDX-License-Identifier: BSD-2-Clause
#include "gst/format_map.h"

#include <array>
#include <cstdint>

namespace quorvel_gst {
namespace {

// Planar formats whose samples are the low bits of one byte or of two
// little-endian bytes, as the library reads them; NV12 and NV21 and their
// high-bit forms (P010, P012, P016: each sample in the high bits of its
// word); packed 4:2:2; and 8-bit RGB with four bytes a pixel. GRAY10_LE32
// packs three samples into 32 bits and has no such planes, so it is left
// out.
constexpr std::array<FormatEntry, 25> kFormats = {{
    {GST_VIDEO_FORMAT_I420, QUORVEL_420, 8},        {GST_VIDEO_FORMAT_Y42B, QUORVEL_422, 8},
    {GST_VIDEO_FORMAT_Y444, QUORVEL_444, 8},        {GST_VIDEO_FORMAT_Y41B, QUORVEL_411, 8},
    {GST_VIDEO_FORMAT_GRAY8, QUORVEL_MONO, 8},      {GST_VIDEO_FORMAT_I420_10LE, QUORVEL_420, 10},
    {GST_VIDEO_FORMAT_I420_12LE, QUORVEL_420, 12},  {GST_VIDEO_FORMAT_I422_10LE, QUORVEL_422, 10},
    {GST_VIDEO_FORMAT_I422_12LE, QUORVEL_422, 12},  {GST_VIDEO_FORMAT_Y444_10LE, QUORVEL_444, 10},
    {GST_VIDEO_FORMAT_Y444_12LE, QUORVEL_444, 12},  {GST_VIDEO_FORMAT_Y444_16LE, QUORVEL_444, 16},
    {GST_VIDEO_FORMAT_GRAY16_LE, QUORVEL_MONO, 16}, {GST_VIDEO_FORMAT_NV12, QUORVEL_NV12, 8},
    {GST_VIDEO_FORMAT_NV21, QUORVEL_NV21, 8},       {GST_VIDEO_FORMAT_P010_10LE, QUORVEL_NV12, 10},
    {GST_VIDEO_FORMAT_P012_LE, QUORVEL_NV12, 12},   {GST_VIDEO_FORMAT_P016_LE, QUORVEL_NV12, 16},
    {GST_VIDEO_FORMAT_YUY2, QUORVEL_YUYV, 8},       {GST_VIDEO_FORMAT_UYVY, QUORVEL_UYVY, 8},
    {GST_VIDEO_FORMAT_YVYU, QUORVEL_YVYU, 8},       {GST_VIDEO_FORMAT_RGBA, QUORVEL_RGBA, 8},
    {GST_VIDEO_FORMAT_RGBx, QUORVEL_RGBA, 8},       {GST_VIDEO_FORMAT_BGRA, QUORVEL_BGRA, 8},
    {GST_VIDEO_FORMAT_BGRx, QUORVEL_BGRA, 8},
}};

// The library's limit on either side of a picture.
constexpr int kMaxSide = 32768;

bool IsRgb(int layout) {
  return layout == QUORVEL_RGBA || layout == QUORVEL_BGRA;
}

// The planar layouts, whose planes are the components Y, Cb, Cr in order in
// every format above.
bool IsPlanar(int layout) {
  return layout == QUORVEL_420 || layout == QUORVEL_422 || layout == QUORVEL_444 ||
         layout == QUORVEL_411 || layout == QUORVEL_MONO;
}

// What the caps, and for a mixed stream the buffer's flag, say of how the
// frame was scanned; under interlace=auto the library skips the interlace
// stage for progressive frames. Caps without an interlace-mode are
// progressive, as GStreamer reads them. A buffer of one field (alternate)
// holds no frame to find combs in, so it counts as progressive too.
int ScanOf(const GstVideoFrame& frame) {
  switch (GST_VIDEO_INFO_INTERLACE_MODE(&frame.info)) {
    case GST_VIDEO_INTERLACE_MODE_PROGRESSIVE:
    case GST_VIDEO_INTERLACE_MODE_ALTERNATE:
      return QUORVEL_SCAN_PROGRESSIVE;
    case GST_VIDEO_INTERLACE_MODE_INTERLEAVED:
      return QUORVEL_SCAN_INTERLACED;
    case GST_VIDEO_INTERLACE_MODE_MIXED:
      return GST_VIDEO_FRAME_IS_INTERLACED(&frame) ? QUORVEL_SCAN_INTERLACED
                                                   : QUORVEL_SCAN_PROGRESSIVE;
    default:
      return QUORVEL_SCAN_UNKNOWN;
  }
}

// The bytes of one row the library reads in a plane, and its rows.
struct PlaneReach {
  uint64_t row_bytes = 0, rows = 0;
};

uint64_t Rounded(uint64_t n, int shift) {
  return (n + (uint64_t(1) << shift) - 1) >> shift;
}

// The planes of a frame of `entry` at `width` x `height` as the library
// reads them: planar chroma rounded up, a packed 4:2:2 row in whole pairs.
int PlaneReaches(const FormatEntry& entry, int width, int height,
                 std::array<PlaneReach, 3>& planes) {
  const uint64_t w = uint64_t(width), h = uint64_t(height);
  const uint64_t bytes = entry.bit_depth > 8 ? 2 : 1;
  switch (entry.layout) {
    case QUORVEL_MONO:
      planes[0] = {w * bytes, h};
      return 1;
    case QUORVEL_420:
    case QUORVEL_422:
    case QUORVEL_444:
    case QUORVEL_411: {
      const int sx = entry.layout == QUORVEL_444 ? 0 : entry.layout == QUORVEL_411 ? 2 : 1;
      const int sy = entry.layout == QUORVEL_420 ? 1 : 0;
      planes[0] = {w * bytes, h};
      planes[1] = planes[2] = {Rounded(w, sx) * bytes, Rounded(h, sy)};
      return 3;
    }
    case QUORVEL_NV12:
    case QUORVEL_NV21:
      planes[0] = {w * bytes, h};
      planes[1] = {Rounded(w, 1) * 2 * bytes, Rounded(h, 1)};
      return 2;
    case QUORVEL_YUYV:
    case QUORVEL_UYVY:
    case QUORVEL_YVYU:
      planes[0] = {Rounded(w, 1) * 4, h};
      return 1;
    default:  // RGB
      planes[0] = {w * 4, h};
      return 1;
  }
}

std::string FormatName(GstVideoFormat format) {
  return gst_video_format_to_string(format);
}

}  // namespace

std::span<const FormatEntry> SupportedFormats() {
  return kFormats;
}

const FormatEntry* FindFormat(GstVideoFormat format) {
  for (const FormatEntry& entry : kFormats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

std::string CapsTemplate() {
  std::string formats;
  for (const FormatEntry& entry : kFormats) {
    if (!formats.empty()) formats += ", ";
    formats += gst_video_format_to_string(entry.format);
  }
  const std::string side = "(int) [ 1, " + std::to_string(kMaxSide) + " ]";
  return "video/x-raw, format=(string) { " + formats + " }, width=" + side + ", height=" + side +
         ", framerate=(fraction) [ 0/1, 2147483647/1 ]";
}

namespace {

// The caps' own colorimetry field, not GstVideoInfo's: for grey formats
// GstVideoInfo assumes the full range when the caps state none, and for RGB
// formats it keeps no matrix.
bool CapsColorimetry(const GstCaps* caps, GstVideoColorimetry* colorimetry) {
  if (!caps || gst_caps_get_size(caps) < 1) return false;
  const char* text = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
  return text && gst_video_colorimetry_from_string(colorimetry, text);
}

}  // namespace

// The element takes an unstated range as limited, as the command does for
// Y4M.
int FullRangeFromCaps(const GstCaps* caps) {
  GstVideoColorimetry colorimetry;
  if (!CapsColorimetry(caps, &colorimetry)) return 0;
  return colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255 ? 1 : 0;
}

// RGB caps carry the matrix "rgb" (GStreamer turns a stated bt601 into
// 2:1:16:4 on RGB formats), so there standard-definition primaries or the
// BT.601 transfer say BT.601 too.
int MatrixFromCaps(const GstCaps* caps) {
  GstVideoColorimetry c;
  if (!CapsColorimetry(caps, &c)) return QUORVEL_MATRIX_BT709;
  if (c.matrix == GST_VIDEO_COLOR_MATRIX_BT601) return QUORVEL_MATRIX_BT601;
  const bool rgb =
      c.matrix == GST_VIDEO_COLOR_MATRIX_RGB || c.matrix == GST_VIDEO_COLOR_MATRIX_UNKNOWN;
  const bool standardDefinition = c.primaries == GST_VIDEO_COLOR_PRIMARIES_SMPTE170M ||
                                  c.primaries == GST_VIDEO_COLOR_PRIMARIES_BT470BG ||
                                  c.primaries == GST_VIDEO_COLOR_PRIMARIES_BT470M ||
                                  c.transfer == GST_VIDEO_TRANSFER_BT601;
  return rgb && standardDefinition ? QUORVEL_MATRIX_BT601 : QUORVEL_MATRIX_BT709;
}

// gst_video_frame_map takes a buffer without a meta only when it holds the
// caps' whole size, and asserts (rather than refuses) a meta of another
// format, size or plane count: those are told apart here first.
std::string BufferProblem(GstBuffer* buffer, const GstVideoInfo& info) {
  const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
  const std::string caps = std::to_string(GST_VIDEO_INFO_WIDTH(&info)) + "x" +
                           std::to_string(GST_VIDEO_INFO_HEIGHT(&info)) + " " +
                           FormatName(GST_VIDEO_INFO_FORMAT(&info));
  if (!meta) {
    const gsize size = gst_buffer_get_size(buffer);
    if (size < GST_VIDEO_INFO_SIZE(&info)) {
      return "a buffer of " + std::to_string(size) +
             " bytes without a video meta, where the caps (" + caps + ") need " +
             std::to_string(GST_VIDEO_INFO_SIZE(&info));
    }
    return "";
  }
  if (meta->format != GST_VIDEO_INFO_FORMAT(&info) ||
      meta->n_planes != GST_VIDEO_INFO_N_PLANES(&info) ||
      int64_t(meta->width) < GST_VIDEO_INFO_WIDTH(&info) ||
      int64_t(meta->height) < GST_VIDEO_INFO_HEIGHT(&info)) {
    return "a video meta of " + std::to_string(meta->width) + "x" + std::to_string(meta->height) +
           " " + FormatName(meta->format) + " in " + std::to_string(meta->n_planes) +
           " planes, where the caps say " + caps;
  }
  return "";
}

std::string FrameProblem(const GstVideoFrame& frame, const FormatEntry& entry) {
  std::array<PlaneReach, 3> planes;
  const int count =
      PlaneReaches(entry, GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), planes);
  if (count != int(GST_VIDEO_FRAME_N_PLANES(&frame))) {
    return "a frame of " + std::to_string(GST_VIDEO_FRAME_N_PLANES(&frame)) + " planes, not " +
           std::to_string(count);
  }
  for (int p = 0; p < count; ++p) {
    // With a meta each plane is mapped on its own, from the memory that
    // holds its first byte; without one, all lie in the buffer's one map.
    const GstMapInfo& map = frame.map[frame.meta ? p : 0];
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
    const int64_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    const std::string plane = "plane " + std::to_string(p) + " (" + std::to_string(planes[p].rows) +
                              " rows of " + std::to_string(planes[p].row_bytes) +
                              " bytes, stride " + std::to_string(stride) + ")";
    if (stride < int64_t(planes[p].row_bytes)) return plane + ": the stride is shorter than a row";
    if (data < map.data) return plane + " starts before its memory";
    const uint64_t start = uint64_t(data - map.data);
    const uint64_t end = start + uint64_t(stride) * (planes[p].rows - 1) + planes[p].row_bytes;
    if (end > map.size) {
      return plane + " ends at byte " + std::to_string(end) + " of a memory of " +
             std::to_string(map.size);
    }
  }
  return "";
}

QuorvelPicture PictureFromFrame(const GstVideoFrame& frame, const FormatEntry& entry,
                                int full_range, int matrix) {
  // Zeroed whole: the reserved words must be zero.
  QuorvelPicture picture{};
  picture.width = GST_VIDEO_FRAME_WIDTH(&frame);
  picture.height = GST_VIDEO_FRAME_HEIGHT(&frame);
  picture.bit_depth = entry.bit_depth;
  picture.layout = entry.layout;
  picture.scan = ScanOf(frame);
  if (IsRgb(entry.layout)) {
    // RGB code values span 0..255 whatever the caps say of range: the
    // library makes limited-range luma of them.
    picture.matrix = matrix;
  } else {
    picture.full_range = full_range;
  }
  if (IsPlanar(entry.layout)) {
    // By component, so that Y, Cb and Cr are found wherever the format
    // keeps them.
    const int components = entry.layout == QUORVEL_MONO ? 1 : 3;
    for (int c = 0; c < components; ++c) {
      picture.data[c] = GST_VIDEO_FRAME_COMP_DATA(&frame, c);
      picture.stride[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
    }
  } else {
    // Semi-planar and packed layouts: the planes as they are, the library
    // knowing where each sample sits in them.
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
      picture.data[p] = GST_VIDEO_FRAME_PLANE_DATA(&frame, p);
      picture.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    }
  }
  return picture;
}

}  // namespace quorvel_gst
