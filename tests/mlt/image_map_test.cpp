// SPDX-License-Identifier: BSD-2-Clause
// The images MLT hands the filter, mapped onto the library's pictures: each
// of MLT's layouts filtered through the map must give what the library
// gives for the same samples as separate planes.
#include "mlt/image_map.h"

#include <framework/mlt.h>
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/mlt/mlt_test_support.h"

namespace qvmlt {
namespace {

using quorvel_mlt::FilterImage;

// Samples with flat, textured and skin-toned parts, so that smoothing,
// skin protection and the views all touch them.
std::vector<uint8_t> Samples(size_t count, int bytes_per_sample, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> samples(count * bytes_per_sample);
  for (size_t i = 0; i < count; ++i) {
    const int base = 60 + static_cast<int>((i / 7) % 5) * 30;
    const int v = base + static_cast<int>(random() % 9);
    if (bytes_per_sample == 1) {
      samples[i] = static_cast<uint8_t>(v);
    } else {
      const int wide = v * 256 + static_cast<int>(random() % 256);
      samples[2 * i] = static_cast<uint8_t>(wide & 0xff);
      samples[2 * i + 1] = static_cast<uint8_t>(wide >> 8);
    }
  }
  return samples;
}

struct Planes {
  std::vector<uint8_t> plane[3];
};

// The library on separate planes: the result a map must reproduce.
Planes LibraryResult(Planes in, int width, int height, int layout, int bit_depth, int scan,
                     const QuorvelSettings& settings) {
  const int sample = bit_depth > 8 ? 2 : 1;
  QuorvelPicture p{};
  p.width = width;
  p.height = height;
  p.bit_depth = bit_depth;
  p.layout = layout;
  p.full_range = 0;
  p.scan = scan;
  p.stride[0] = width * sample;
  p.stride[1] = p.stride[2] = (width / 2) * sample;
  for (int i = 0; i < 3; ++i) p.data[i] = in.plane[i].data();
  QuorvelContext* context = nullptr;
  EXPECT_EQ(quorvel_open(&context, &settings), QUORVEL_OK);
  EXPECT_EQ(quorvel_filter(context, &p, &p), QUORVEL_OK);
  quorvel_close(&context);
  return in;
}

struct MapCase {
  mlt_image_format format;
  int width, height;
  bool show_strength;
  // Another scan than unknown: interlace auto with the comb map in preview,
  // which the picture's scan shows or hides.
  int scan = QUORVEL_SCAN_UNKNOWN;
};

class ImageMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(ImageMapTest, GivesTheLibrarysResultOnMltsLayout) {
  const MapCase& c = GetParam();
  QuorvelSettings settings;
  quorvel_default_settings(&settings);
  settings.show_strength = c.show_strength;
  if (c.scan != QUORVEL_SCAN_UNKNOWN) {
    settings.interlace = QUORVEL_INTERLACE_AUTO;
    settings.show_interlace = 1;
    settings.preview = 1;
  }
  const size_t luma = size_t(c.width) * c.height;
  // MLT's layouts, as its image functions lay them out.
  std::vector<uint8_t> image;
  Planes planes;
  int layout = QUORVEL_422, bit_depth = 8;
  if (c.format == mlt_image_yuv422) {
    image = Samples(2 * luma, 1, 7);  // Y0 U Y1 V
    for (size_t i = 0; i < luma / 2; ++i) {
      planes.plane[0].push_back(image[4 * i]);
      planes.plane[1].push_back(image[4 * i + 1]);
      planes.plane[0].push_back(image[4 * i + 2]);
      planes.plane[2].push_back(image[4 * i + 3]);
    }
  } else {
    const int sample = c.format == mlt_image_yuv422p16 ? 2 : 1;
    const size_t chroma = c.format == mlt_image_yuv420p ? luma / 4 : luma / 2;
    layout = c.format == mlt_image_yuv420p ? QUORVEL_420 : QUORVEL_422;
    bit_depth = sample == 2 ? 16 : 8;
    image = Samples(luma + 2 * chroma, sample, 11);
    const uint8_t* at = image.data();
    for (int i = 0; i < 3; ++i) {
      const size_t bytes = (i == 0 ? luma : chroma) * sample;
      planes.plane[i].assign(at, at + bytes);
      at += bytes;
    }
  }
  const Planes expected =
      LibraryResult(planes, c.width, c.height, layout, bit_depth, c.scan, settings);

  QuorvelContext* context = nullptr;
  ASSERT_EQ(quorvel_open(&context, &settings), QUORVEL_OK);
  std::vector<uint8_t> scratch;
  const std::vector<uint8_t> before = image;
  quorvel_mlt::ImageFacts facts;
  facts.scan = c.scan;
  EXPECT_EQ(FilterImage(context, image.data(), c.format, c.width, c.height, facts, &scratch),
            QUORVEL_OK);
  quorvel_close(&context);

  std::vector<uint8_t> want;
  if (c.format == mlt_image_yuv422) {
    for (size_t i = 0; i < luma / 2; ++i) {
      want.insert(want.end(), {expected.plane[0][2 * i], expected.plane[1][i],
                               expected.plane[0][2 * i + 1], expected.plane[2][i]});
    }
  } else {
    for (const auto& p : expected.plane) want.insert(want.end(), p.begin(), p.end());
  }
  EXPECT_NE(image, before) << "the case does not change the picture";
  EXPECT_TRUE(image == want) << mlt_image_format_name(c.format) << " " << c.width << "x" << c.height
                             << " scan " << c.scan;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ImageMapTest,
    testing::Values(
        MapCase{mlt_image_yuv420p, 48, 32, false}, MapCase{mlt_image_yuv420p, 34, 18, true},
        MapCase{mlt_image_yuv422, 48, 32, false}, MapCase{mlt_image_yuv422, 34, 17, true},
        MapCase{mlt_image_yuv422p16, 48, 32, false}, MapCase{mlt_image_yuv422p16, 34, 17, true},
        MapCase{mlt_image_yuv420p, 48, 32, false, QUORVEL_SCAN_PROGRESSIVE},
        MapCase{mlt_image_yuv420p, 48, 32, false, QUORVEL_SCAN_INTERLACED},
        MapCase{mlt_image_yuv422, 48, 32, false, QUORVEL_SCAN_PROGRESSIVE},
        MapCase{mlt_image_yuv422, 48, 32, false, QUORVEL_SCAN_INTERLACED},
        MapCase{mlt_image_yuv422p16, 48, 32, false, QUORVEL_SCAN_PROGRESSIVE},
        MapCase{mlt_image_yuv422p16, 48, 32, false, QUORVEL_SCAN_INTERLACED}));

// Sizes MLT's layouts give chroma planes the library's rounding does not
// match: refused, the image untouched.
TEST(ImageMap, SizesWhoseChromaMltRoundsDownAreRefused) {
  struct Refused {
    mlt_image_format format;
    int width, height;
  };
  for (const Refused& r : {Refused{mlt_image_yuv420p, 33, 16}, Refused{mlt_image_yuv420p, 32, 17},
                           Refused{mlt_image_yuv422, 33, 16}, Refused{mlt_image_yuv422p16, 33, 16},
                           Refused{mlt_image_movit, 32, 16}, Refused{mlt_image_none, 32, 16}}) {
    QuorvelSettings settings;
    quorvel_default_settings(&settings);
    QuorvelContext* context = nullptr;
    ASSERT_EQ(quorvel_open(&context, &settings), QUORVEL_OK);
    std::vector<uint8_t> image = Samples(size_t(r.width) * r.height * 4, 1, 3);
    const std::vector<uint8_t> before = image;
    std::vector<uint8_t> scratch;
    EXPECT_EQ(FilterImage(context, image.data(), r.format, r.width, r.height, {}, &scratch),
              QUORVEL_EINVAL)
        << mlt_image_format_name(r.format) << " " << r.width << "x" << r.height;
    EXPECT_TRUE(image == before);
    quorvel_close(&context);
  }
}

// The filter asks for the producer's own image (mlt_image_none), but for
// 16-bit 4:2:2 when that is asked for; it takes MLT's YUV formats and its
// RGB ones, and has anything else converted to what was asked for when it
// takes that, else to MLT's packed 4:2:2.
TEST(ImageMap, FormatsAskedForTakenAndConvertedTo) {
  struct Case {
    mlt_image_format asked, requested;
    bool taken;
    mlt_image_format converted_to;
  };
  for (const Case& c : {Case{mlt_image_yuv420p, mlt_image_none, true, mlt_image_yuv420p},
                        Case{mlt_image_yuv422, mlt_image_none, true, mlt_image_yuv422},
                        Case{mlt_image_yuv422p16, mlt_image_yuv422p16, true, mlt_image_yuv422p16},
                        Case{mlt_image_rgba, mlt_image_none, true, mlt_image_rgba},
                        Case{mlt_image_rgb, mlt_image_none, true, mlt_image_rgb},
                        Case{mlt_image_none, mlt_image_none, false, mlt_image_yuv422},
                        Case{mlt_image_movit, mlt_image_none, false, mlt_image_yuv422},
                        Case{mlt_image_opengl_texture, mlt_image_none, false, mlt_image_yuv422}}) {
    const char* name = mlt_image_format_name(c.asked);
    EXPECT_EQ(quorvel_mlt::FormatToRequest(c.asked), c.requested) << name;
    EXPECT_EQ(quorvel_mlt::Takes(c.asked), c.taken) << name;
    EXPECT_EQ(quorvel_mlt::FormatToConvertTo(c.asked), c.converted_to) << name;
  }
}

// MLT's RGBA is the library's QUORVEL_RGBA as it lies; its RGB goes through
// RGBA rows with an opaque alpha, dropped again. Each must give what the
// library gives for those bytes, with the matrix the frame's facts name,
// and leave every byte alone where the filter changes nothing.
TEST(ImageMap, RgbImagesGiveTheLibrarysRgbaResult) {
  if (!qvmlt::LibraryTakesLayout(QUORVEL_RGBA)) {
    GTEST_SKIP() << "the library does not take QUORVEL_RGBA pictures yet";
  }
  struct Case {
    mlt_image_format format;
    int width, height;
    int matrix;
    int low_diff_threshold;
  };
  for (const Case& c : {Case{mlt_image_rgba, 48, 32, QUORVEL_MATRIX_BT709, 50},
                        Case{mlt_image_rgba, 33, 17, QUORVEL_MATRIX_BT601, 50},
                        Case{mlt_image_rgb, 48, 32, QUORVEL_MATRIX_BT709, 50},
                        Case{mlt_image_rgb, 33, 17, QUORVEL_MATRIX_BT601, 50},
                        Case{mlt_image_rgba, 48, 32, QUORVEL_MATRIX_BT709, 0},
                        Case{mlt_image_rgb, 48, 32, QUORVEL_MATRIX_BT709, 0}}) {
    const std::string what = std::string(mlt_image_format_name(c.format)) + " " +
                             std::to_string(c.width) + "x" + std::to_string(c.height) + " matrix " +
                             std::to_string(c.matrix) + " low-diff-threshold " +
                             std::to_string(c.low_diff_threshold);
    QuorvelSettings settings;
    quorvel_default_settings(&settings);
    settings.low_diff_threshold = c.low_diff_threshold;
    const size_t pixels = size_t(c.width) * c.height;
    const int bytes = c.format == mlt_image_rgba ? 4 : 3;
    std::vector<uint8_t> image = Samples(pixels * bytes, 1, 5);
    // The library's result on RGBA of the same pixels.
    std::vector<uint8_t> rgba(pixels * 4, 0xff);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgba[4 * i], &image[bytes * i], bytes);
    QuorvelPicture p{};
    p.width = c.width;
    p.height = c.height;
    p.bit_depth = 8;
    p.layout = QUORVEL_RGBA;
    p.matrix = c.matrix;
    p.stride[0] = c.width * 4;
    p.data[0] = rgba.data();
    QuorvelContext* context = nullptr;
    ASSERT_EQ(quorvel_open(&context, &settings), QUORVEL_OK);
    ASSERT_EQ(quorvel_filter(context, &p, &p), QUORVEL_OK) << what;
    quorvel_close(&context);
    std::vector<uint8_t> want(pixels * bytes);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&want[bytes * i], &rgba[4 * i], bytes);

    const std::vector<uint8_t> before = image;
    ASSERT_EQ(quorvel_open(&context, &settings), QUORVEL_OK);
    std::vector<uint8_t> scratch;
    quorvel_mlt::ImageFacts facts;
    facts.matrix = c.matrix;
    EXPECT_EQ(FilterImage(context, image.data(), c.format, c.width, c.height, facts, &scratch),
              QUORVEL_OK)
        << what;
    quorvel_close(&context);
    EXPECT_TRUE(image == want) << what;
    if (c.low_diff_threshold == 0) {
      EXPECT_TRUE(image == before) << what << ": bytes changed";
    } else {
      EXPECT_NE(image, before) << what << ": the case does not change the picture";
    }
  }
}

}  // namespace
}  // namespace qvmlt
