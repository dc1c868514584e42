#include "gst/format_map.h"

#include <array>

namespace quorvel_gst {
namespace {

// Planar formats whose samples are the low bits of one byte or of two
// little-endian bytes, as the library reads them. GRAY10_LE32 packs three
// samples into 32 bits and has no such planes, so it is left out.
constexpr std::array<FormatEntry, 13> kFormats = {{
    {GST_VIDEO_FORMAT_I420, QUORVEL_420, 8},
    {GST_VIDEO_FORMAT_Y42B, QUORVEL_422, 8},
    {GST_VIDEO_FORMAT_Y444, QUORVEL_444, 8},
    {GST_VIDEO_FORMAT_Y41B, QUORVEL_411, 8},
    {GST_VIDEO_FORMAT_GRAY8, QUORVEL_MONO, 8},
    {GST_VIDEO_FORMAT_I420_10LE, QUORVEL_420, 10},
    {GST_VIDEO_FORMAT_I420_12LE, QUORVEL_420, 12},
    {GST_VIDEO_FORMAT_I422_10LE, QUORVEL_422, 10},
    {GST_VIDEO_FORMAT_I422_12LE, QUORVEL_422, 12},
    {GST_VIDEO_FORMAT_Y444_10LE, QUORVEL_444, 10},
    {GST_VIDEO_FORMAT_Y444_12LE, QUORVEL_444, 12},
    {GST_VIDEO_FORMAT_Y444_16LE, QUORVEL_444, 16},
    {GST_VIDEO_FORMAT_GRAY16_LE, QUORVEL_MONO, 16},
}};

// The library's limit on either side of a picture.
constexpr int kMaxSide = 32768;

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

// The caps' own field, not GstVideoInfo's colorimetry: for grey formats
// GstVideoInfo assumes the full range when the caps state none, and the
// element takes an unstated range as limited, as the command does for Y4M.
int FullRangeFromCaps(const GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) < 1) return 0;
  const char* text = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
  GstVideoColorimetry colorimetry;
  if (!text || !gst_video_colorimetry_from_string(&colorimetry, text)) return 0;
  return colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255 ? 1 : 0;
}

QuorvelPicture PictureFromFrame(const GstVideoFrame& frame, const FormatEntry& entry,
                                int full_range) {
  // Zeroed whole: the reserved words must be zero.
  QuorvelPicture picture{};
  picture.width = GST_VIDEO_FRAME_WIDTH(&frame);
  picture.height = GST_VIDEO_FRAME_HEIGHT(&frame);
  picture.bit_depth = entry.bit_depth;
  picture.layout = entry.layout;
  picture.full_range = full_range;
  picture.scan = ScanOf(frame);
  // By component, not by plane, so that Y, Cb and Cr are found wherever the
  // format keeps them.
  const int components = entry.layout == QUORVEL_MONO ? 1 : 3;
  for (int c = 0; c < components; ++c) {
    picture.data[c] = GST_VIDEO_FRAME_COMP_DATA(&frame, c);
    picture.stride[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
  }
  return picture;
}

}  // namespace quorvel_gst
