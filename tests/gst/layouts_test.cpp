// SPDX-License-Identifier: BSD-2-Clause
// The formats whose samples are not planar, as hardware decoders, webcams
// and RGB sources hand them over: NV12 and NV21, P010, P012 and P016, packed
// 4:2:2 (YUY2, UYVY, YVYU) and 8-bit RGB with four bytes a pixel. Each goes
// through gst-launch-1.0 and is held to the command's output on the planar
// equivalent of its frames, packed the same way; RGB to the library's own
// result on the same bytes. A layout the library does not take yet is
// skipped, named, so that its cases run as soon as it does.
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

const char* LayoutName(int layout) {
  switch (layout) {
    case QUORVEL_NV12:
      return "QUORVEL_NV12";
    case QUORVEL_NV21:
      return "QUORVEL_NV21";
    case QUORVEL_YUYV:
      return "QUORVEL_YUYV";
    case QUORVEL_UYVY:
      return "QUORVEL_UYVY";
    case QUORVEL_YVYU:
      return "QUORVEL_YVYU";
    case QUORVEL_RGBA:
      return "QUORVEL_RGBA";
    case QUORVEL_BGRA:
      return "QUORVEL_BGRA";
    default:
      return "a planar layout";
  }
}

// Whether the library filters a small picture of `layout` at `bit_depth`.
bool LibraryTakes(int layout, int bit_depth) {
  QuorvelSettings settings;
  quorvel_default_settings(&settings);
  QuorvelContext* context = nullptr;
  if (quorvel_open(&context, &settings) != QUORVEL_OK) return false;
  std::array<std::vector<uint8_t>, 3> planes;
  QuorvelPicture picture{};
  picture.width = 4;
  picture.height = 4;
  picture.bit_depth = bit_depth;
  picture.layout = layout;
  for (int p = 0; p < 3; ++p) {
    planes[p].assign(64 * 4, 0x80);
    picture.data[p] = planes[p].data();
    picture.stride[p] = 64;
  }
  const int rc = quorvel_filter(context, &picture, &picture);
  quorvel_close(&context);
  return rc == QUORVEL_OK;
}

#define SKIP_UNLESS_THE_LIBRARY_TAKES(layout, depth)                                      \
  if (!LibraryTakes(layout, depth))                                                       \
  GTEST_SKIP() << "the library does not take the layout " << LayoutName(layout) << " at " \
               << (depth) << " bits yet"

// GStreamer's own layout of a format, or each row `extra` bytes longer.
RawLayout LayoutOf(GstVideoFormat format, int width, int height,
                   const std::vector<PlaneShape>& shapes, size_t extra) {
  if (!extra) return DefaultLayout(format, width, height);
  RawLayout layout;
  for (const PlaneShape& s : shapes) {
    layout.offset.push_back(layout.frame_size);
    layout.stride.push_back(s.row_bytes + extra);
    layout.frame_size += (s.row_bytes + extra) * s.rows;
  }
  return layout;
}

// rawvideoparse for raw frames of `format` in `layout`, with the caps'
// colorimetry `colorimetry` ("" for rawvideoparse's own).
std::string RawVideoParseLine(GstVideoFormat format, int width, int height,
                              const std::string& colorimetry, const RawLayout& layout) {
  Clip shape;
  shape.format = format;
  shape.width = width;
  shape.height = height;
  shape.range = Range::kUnstated;
  return RawVideoParse(shape, &layout) + (colorimetry.empty() ? "" : " colorimetry=" + colorimetry);
}

// The element's output for raw frames of `format`, or a failure.
::testing::AssertionResult RunElement(GstVideoFormat format, int width, int height,
                                      const std::string& colorimetry, const RawLayout& layout,
                                      const std::string& input, const Settings& settings,
                                      std::string* output) {
  TempDir dir;
  WriteFile(dir / "in.raw", input);
  const ProcessResult r =
      GstLaunch("filesrc location='" + (dir / "in.raw") + "' ! " +
                RawVideoParseLine(format, width, height, colorimetry, layout) + " ! quorvel" +
                ElementProperties(settings) + " ! filesink location='" + (dir / "out.raw") + "'");
  if (r.status != 0) return ::testing::AssertionFailure() << r.output;
  *output = ReadFile(dir / "out.raw");
  return ::testing::AssertionSuccess();
}

uint16_t Get16(const std::string& s, size_t i) {
  return uint16_t(uint8_t(s[2 * i]) | uint8_t(s[2 * i + 1]) << 8);
}

void Put16(std::string& s, size_t i, uint16_t v) {
  s[2 * i] = char(v & 0xff);
  s[2 * i + 1] = char(v >> 8);
}

// A byte of filler or of the low bits below a high-bit sample.
uint8_t Noise(size_t i, size_t salt) {
  return uint8_t((i * 2654435761u + salt * 40503u) >> 13);
}

// ---- YUV: the command on the planar frames, packed -----------------------

struct YuvCase {
  std::string name;
  GstVideoFormat format;
  int layout, bit_depth;
  int width = 37, height = 23;
  Range range = Range::kLimited;
  Settings settings = {};
  size_t extra_stride = 0;
};

void PrintTo(const YuvCase& c, std::ostream* os) {
  *os << c.name;
}

bool IsPacked422(int layout) {
  return layout == QUORVEL_YUYV || layout == QUORVEL_UYVY || layout == QUORVEL_YVYU;
}

// The frames as the command reads them: 4:2:2 for the packed formats, 4:2:0
// at the format's depth for the others; 16-bit 4:2:0 from a 4:4:4 clip
// whose chroma is subsampled here (GStreamer has no such planar format).
struct PlanarSource {
  Clip clip;
  std::string y4m;
  std::vector<PlaneShape> shapes;
};

PlanarSource MakePlanar(const YuvCase& c) {
  PlanarSource s;
  if (IsPacked422(c.layout)) {
    s.clip =
        MakeClip(GST_VIDEO_FORMAT_Y42B, c.width, c.height, c.range, 3, Content::kTextured, 0x4a22);
  } else if (c.bit_depth < 16) {
    const GstVideoFormat planar = c.bit_depth == 8    ? GST_VIDEO_FORMAT_I420
                                  : c.bit_depth == 10 ? GST_VIDEO_FORMAT_I420_10LE
                                                      : GST_VIDEO_FORMAT_I420_12LE;
    s.clip = MakeClip(planar, c.width, c.height, c.range, 3, Content::kTextured, 0x4a20);
  }
  if (!s.clip.frames.empty()) {
    s.y4m = Y4mStream(s.clip);
    s.shapes = PlaneShapes(s.clip.format, c.width, c.height);
    return s;
  }
  s.clip = MakeClip(GST_VIDEO_FORMAT_Y444_16LE, c.width, c.height, c.range, 3, Content::kTextured,
                    0x4a16);
  const size_t cw = size_t(c.width + 1) / 2, ch = size_t(c.height + 1) / 2;
  for (Frame& frame : s.clip.frames) {
    for (size_t p = 1; p < 3; ++p) {
      std::string sub(cw * ch * 2, '\0');
      for (size_t y = 0; y < ch; ++y)
        for (size_t x = 0; x < cw; ++x)
          Put16(sub, y * cw + x, Get16(frame[p], 2 * y * size_t(c.width) + 2 * x));
      frame[p] = sub;
    }
  }
  s.shapes = {{size_t(c.width) * 2, size_t(c.height)}, {cw * 2, ch}, {cw * 2, ch}};
  s.y4m = Y4mStream(s.clip);
  const size_t tag = s.y4m.find(" C444p16");
  s.y4m.replace(tag, 8, " C420p16");
  return s;
}

std::vector<Frame> CommandOn(const std::string& y4m, const std::vector<PlaneShape>& shapes,
                             const Settings& settings) {
  TempDir dir;
  WriteFile(dir / "in.y4m", y4m);
  const ProcessResult r = RunShell(CommandPath() + " --quiet" + CommandOptions(settings) + " '" +
                                   (dir / "in.y4m") + "' '" + (dir / "out.y4m") + "'");
  if (r.status != 0) throw std::runtime_error("the command failed: " + r.output);
  return ParseY4m(ReadFile(dir / "out.y4m"), shapes);
}

// The format's planes at the case's size.
std::vector<PlaneShape> PackedShapes(const YuvCase& c) {
  const size_t w = size_t(c.width), h = size_t(c.height), pairs = (w + 1) / 2;
  if (IsPacked422(c.layout)) return {{pairs * 4, h}};
  const size_t bytes = c.bit_depth > 8 ? 2 : 1;
  return {{w * bytes, h}, {pairs * 2 * bytes, (h + 1) / 2}};
}

// A planar frame in the case's format. `input` is the packed input for an
// output frame (its filler and low bits are what an untouched sample keeps;
// a sample that differs from `planar_in` takes the planar value, its low
// bits zero), or null for the input itself, whose filler and chroma low bits
// are noise and whose luma low bits are zero, as decoders write them.
Frame Pack(const YuvCase& c, const Frame& planar, const Frame& planar_in, const Frame* input) {
  const std::vector<PlaneShape> shapes = PackedShapes(c);
  Frame out;
  for (const PlaneShape& s : shapes) out.emplace_back(s.row_bytes * s.rows, '\0');
  const size_t w = size_t(c.width), h = size_t(c.height), pairs = (w + 1) / 2;
  if (IsPacked422(c.layout)) {
    // Byte positions of Y0, Cb, Y1, Cr within a pair.
    const std::array<size_t, 4> at = c.layout == QUORVEL_YUYV   ? std::array<size_t, 4>{0, 1, 2, 3}
                                     : c.layout == QUORVEL_UYVY ? std::array<size_t, 4>{1, 0, 3, 2}
                                                                : std::array<size_t, 4>{0, 3, 2, 1};
    for (size_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < pairs; ++i) {
        char* pair = &out[0][y * pairs * 4 + i * 4];
        pair[at[0]] = planar[0][y * w + 2 * i];
        pair[at[1]] = planar[1][y * pairs + i];
        pair[at[3]] = planar[2][y * pairs + i];
        const size_t filler = y * pairs * 4 + i * 4 + at[2];
        pair[at[2]] = 2 * i + 1 < w ? planar[0][y * w + 2 * i + 1]
                      : input       ? (*input)[0][filler]
                                    : char(Noise(filler, 1));
      }
    }
    return out;
  }
  const int depth = c.bit_depth, shift = 16 - depth;
  const size_t cw = pairs, ch = (h + 1) / 2;
  const auto sample = [&](const Frame& f, size_t p, size_t i) -> uint16_t {
    return depth == 8 ? uint8_t(f[p][i]) : Get16(f[p], i);
  };
  const auto put = [&](size_t p, size_t i, uint16_t v) {
    if (depth == 8) {
      out[p][i] = char(v);
    } else {
      Put16(out[p], i, v);
    }
  };
  const auto word = [&](size_t p, size_t i, uint16_t v, uint16_t original) -> uint16_t {
    if (depth == 8) return v;
    if (input && v == original) return Get16((*input)[p], i);
    const uint16_t low = !input && p == 1 ? uint16_t(Noise(i, 2) & ((1u << shift) - 1)) : 0;
    return uint16_t(v << shift | low);
  };
  for (size_t i = 0; i < w * h; ++i)
    put(0, i, word(0, i, sample(planar, 0, i), sample(planar_in, 0, i)));
  const bool swapped = c.layout == QUORVEL_NV21;
  for (size_t i = 0; i < cw * ch; ++i) {
    for (size_t k = 0; k < 2; ++k) {
      const size_t p = (k == 0) != swapped ? 1 : 2;  // Cb first in NV12
      put(1, 2 * i + k, word(1, 2 * i + k, sample(planar, p, i), sample(planar_in, p, i)));
    }
  }
  return out;
}

class Yuv : public ::testing::TestWithParam<YuvCase> {};

TEST_P(Yuv, GivesTheCommandsFramesPacked) {
  const YuvCase& c = GetParam();
  SKIP_UNLESS_THE_LIBRARY_TAKES(c.layout, c.bit_depth);
  const PlanarSource source = MakePlanar(c);
  const std::vector<Frame> expected_planar = CommandOn(source.y4m, source.shapes, c.settings);
  ASSERT_TRUE(LumaDiffers(expected_planar, source.clip.frames))
      << "the command left the clip unchanged";
  std::vector<Frame> input, expected;
  for (size_t f = 0; f < source.clip.frames.size(); ++f) {
    input.push_back(Pack(c, source.clip.frames[f], source.clip.frames[f], nullptr));
    expected.push_back(Pack(c, expected_planar[f], source.clip.frames[f], &input.back()));
  }
  const std::vector<PlaneShape> shapes = PackedShapes(c);
  const RawLayout layout = LayoutOf(c.format, c.width, c.height, shapes, c.extra_stride);
  const std::string raw = RawFrames(input, layout, shapes);
  const std::string colorimetry = c.range == Range::kFull ? "1:4:0:0" : "bt601";
  std::string output;
  ASSERT_TRUE(
      RunElement(c.format, c.width, c.height, colorimetry, layout, raw, c.settings, &output));
  EXPECT_EQ(CompareRaw(output, layout, shapes, expected, raw), "") << Describe(c.settings);
}

std::vector<YuvCase> YuvCases() {
  const Settings changed = {{"blur-threshold", 90}, {"blur-mode2", 0}, {"skin-protect", 0}};
  std::vector<YuvCase> cases = {
      {"NV12_limited", GST_VIDEO_FORMAT_NV12, QUORVEL_NV12, 8},
      {"NV12_full_changed", GST_VIDEO_FORMAT_NV12, QUORVEL_NV12, 8, 37, 23, Range::kFull, changed},
      {"NV21_limited", GST_VIDEO_FORMAT_NV21, QUORVEL_NV21, 8},
      {"NV21_full_changed", GST_VIDEO_FORMAT_NV21, QUORVEL_NV21, 8, 37, 23, Range::kFull, changed},
      {"P010_10LE_limited", GST_VIDEO_FORMAT_P010_10LE, QUORVEL_NV12, 10},
      {"P010_10LE_full_changed", GST_VIDEO_FORMAT_P010_10LE, QUORVEL_NV12, 10, 37, 23, Range::kFull,
       changed},
      {"P012_LE_limited", GST_VIDEO_FORMAT_P012_LE, QUORVEL_NV12, 12},
      {"P012_LE_full", GST_VIDEO_FORMAT_P012_LE, QUORVEL_NV12, 12, 37, 23, Range::kFull},
      {"P016_LE_limited", GST_VIDEO_FORMAT_P016_LE, QUORVEL_NV12, 16},
      {"P016_LE_full_changed", GST_VIDEO_FORMAT_P016_LE, QUORVEL_NV12, 16, 37, 23, Range::kFull,
       changed},
      {"YUY2_limited", GST_VIDEO_FORMAT_YUY2, QUORVEL_YUYV, 8},
      {"YUY2_full_changed", GST_VIDEO_FORMAT_YUY2, QUORVEL_YUYV, 8, 37, 23, Range::kFull, changed},
      {"UYVY_limited", GST_VIDEO_FORMAT_UYVY, QUORVEL_UYVY, 8},
      {"UYVY_full", GST_VIDEO_FORMAT_UYVY, QUORVEL_UYVY, 8, 37, 23, Range::kFull},
      {"YVYU_limited", GST_VIDEO_FORMAT_YVYU, QUORVEL_YVYU, 8},
      {"YVYU_full_changed", GST_VIDEO_FORMAT_YVYU, QUORVEL_YVYU, 8, 37, 23, Range::kFull, changed},
      // Rows longer than GStreamer's own, and an even width.
      {"NV12_padded", GST_VIDEO_FORMAT_NV12, QUORVEL_NV12, 8, 36, 24, Range::kLimited, {}, 10},
      {"P010_10LE_padded",
       GST_VIDEO_FORMAT_P010_10LE,
       QUORVEL_NV12,
       10,
       37,
       23,
       Range::kLimited,
       {},
       6},
      {"YUY2_padded", GST_VIDEO_FORMAT_YUY2, QUORVEL_YUYV, 8, 36, 24, Range::kLimited, {}, 12},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, Yuv, ::testing::ValuesIn(YuvCases()),
                         [](const auto& info) { return info.param.name; });

// ---- RGB: the library's result on the same bytes -------------------------

struct RgbCase {
  std::string name;
  GstVideoFormat format;
  std::string colorimetry;  // the caps' ("" for rawvideoparse's own, sRGB)
  int matrix;               // what the element must take of it
  Settings settings = {};
};

void PrintTo(const RgbCase& c, std::ostream* os) {
  *os << c.name;
}

bool BlueFirst(GstVideoFormat format) {
  return format == GST_VIDEO_FORMAT_BGRA || format == GST_VIDEO_FORMAT_BGRx;
}

// Frames of RGBA bytes, unpadded: the textured clip's luma and chroma made
// RGB, the fourth byte noise (alpha, or the unused byte of RGBx).
std::vector<std::string> RgbaFrames(int width, int height) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_Y444, width, height, Range::kLimited, 3, Content::kTextured, 0x4ab);
  std::vector<std::string> frames;
  for (const Frame& f : clip.frames) {
    std::string rgba(size_t(width) * size_t(height) * 4, '\0');
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
      const double y = (uint8_t(f[0][i]) - 16) * 255.0 / 219.0;
      const double cb = (uint8_t(f[1][i]) - 128) * 255.0 / 224.0;
      const double cr = (uint8_t(f[2][i]) - 128) * 255.0 / 224.0;
      const double rgb[3] = {y + 1.5748 * cr, y - 0.1873 * cb - 0.4681 * cr, y + 1.8556 * cb};
      for (int k = 0; k < 3; ++k) rgba[4 * i + k] = char(std::clamp(int(rgb[k] + 0.5), 0, 255));
      rgba[4 * i + 3] = char(Noise(i, 3));
    }
    frames.push_back(rgba);
  }
  return frames;
}

std::string SwapRedBlue(std::string pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

// The library's RGBA output for the frames, one context for the clip.
std::vector<std::string> LibraryRgba(const std::vector<std::string>& frames, int width, int height,
                                     int matrix, const Settings& settings) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  for (const auto& [name, value] : settings) {
    if (quorvel_settings_set(&s, name.c_str(), value) != QUORVEL_OK)
      throw std::runtime_error("the library refuses " + name);
  }
  QuorvelContext* context = nullptr;
  if (quorvel_open(&context, &s) != QUORVEL_OK) throw std::runtime_error("quorvel_open failed");
  const std::unique_ptr<QuorvelContext*, void (*)(QuorvelContext**)> closer(&context,
                                                                            quorvel_close);
  std::vector<std::string> out;
  for (std::string frame : frames) {
    QuorvelPicture picture{};
    picture.width = width;
    picture.height = height;
    picture.bit_depth = 8;
    picture.layout = QUORVEL_RGBA;
    picture.matrix = matrix;
    picture.data[0] = frame.data();
    picture.stride[0] = width * 4;
    picture.scan = QUORVEL_SCAN_PROGRESSIVE;
    const int rc = quorvel_filter(context, &picture, &picture);
    if (rc != QUORVEL_OK) throw std::runtime_error(quorvel_error_string(rc));
    out.push_back(frame);
  }
  return out;
}

class Rgb : public ::testing::TestWithParam<RgbCase> {};

// The library is the reference here: the element's part is to hand it the
// right layout, byte order, matrix and strides.
TEST_P(Rgb, GivesTheLibrarysFrames) {
  const RgbCase& c = GetParam();
  const int layout = BlueFirst(c.format) ? QUORVEL_BGRA : QUORVEL_RGBA;
  SKIP_UNLESS_THE_LIBRARY_TAKES(QUORVEL_RGBA, 8);
  SKIP_UNLESS_THE_LIBRARY_TAKES(layout, 8);
  const int width = 37, height = 23;
  const std::vector<std::string> rgba = RgbaFrames(width, height);
  const std::vector<std::string> reference = LibraryRgba(rgba, width, height, c.matrix, c.settings);
  ASSERT_NE(reference, rgba) << "the library left the clip unchanged";
  ASSERT_NE(reference, LibraryRgba(rgba, width, height, 1 - c.matrix, c.settings))
      << "the matrix makes no difference to this clip";

  std::vector<Frame> input, expected;
  for (size_t f = 0; f < rgba.size(); ++f) {
    input.push_back({BlueFirst(c.format) ? SwapRedBlue(rgba[f]) : rgba[f]});
    expected.push_back({BlueFirst(c.format) ? SwapRedBlue(reference[f]) : reference[f]});
  }
  const std::vector<PlaneShape> shapes = {{size_t(width) * 4, size_t(height)}};
  const RawLayout layout_of_file = LayoutOf(c.format, width, height, shapes, 0);
  const std::string raw = RawFrames(input, layout_of_file, shapes);
  std::string output;
  ASSERT_TRUE(
      RunElement(c.format, width, height, c.colorimetry, layout_of_file, raw, c.settings, &output));
  EXPECT_EQ(CompareRaw(output, layout_of_file, shapes, expected, raw), "") << Describe(c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Rgb,
    ::testing::Values(RgbCase{"RGBA_srgb", GST_VIDEO_FORMAT_RGBA, "", QUORVEL_MATRIX_BT709},
                      RgbCase{"RGBA_bt601", GST_VIDEO_FORMAT_RGBA, "bt601", QUORVEL_MATRIX_BT601},
                      RgbCase{"RGBx_bt709_changed",
                              GST_VIDEO_FORMAT_RGBx,
                              "bt709",
                              QUORVEL_MATRIX_BT709,
                              {{"blur-threshold", 90}, {"blur-mode2", 0}}},
                      RgbCase{"BGRA_srgb", GST_VIDEO_FORMAT_BGRA, "", QUORVEL_MATRIX_BT709},
                      RgbCase{"BGRx_bt601_changed",
                              GST_VIDEO_FORMAT_BGRx,
                              "bt601",
                              QUORVEL_MATRIX_BT601,
                              {{"skin-protect", 0}, {"low-diff-range", 2}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qvgst
