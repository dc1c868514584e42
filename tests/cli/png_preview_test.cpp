// SPDX-License-Identifier: BSD-2-Clause
// Preview pictures: colours of pictures and views, the grid, and PNG files
// that libpng reads back.
#include "cli/png_preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

using quorvel::RgbImage;

// Decodes a PNG held in memory into 8-bit RGB.
bool DecodePng(const std::vector<uint8_t>& bytes, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

std::array<int, 3> Rgb(const RgbImage& image, int32_t row, int32_t column) {
  const size_t i = (static_cast<size_t>(row) * image.width + column) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

TEST(PngPreview, PictureAndViewColours) {
  // y, cb, cr a pixel.
  const int16_t pixels[] = {
      0, 0, 0, 4096, 0, 0, 2048, 0, 0, 2048, 0, 2047, 2048, 2047, 0, -100, 0, 0,
  };
  const RgbImage picture = quorvel::RenderPicture(pixels, 6, 1);
  EXPECT_EQ(Rgb(picture, 0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(picture, 0, 1), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(picture, 0, 2), (std::array<int, 3>{128, 128, 128}));
  EXPECT_EQ(Rgb(picture, 0, 3), (std::array<int, 3>{255, 36, 128}));  // red difference
  EXPECT_EQ(Rgb(picture, 0, 4), (std::array<int, 3>{128, 84, 255}));  // blue difference
  EXPECT_EQ(Rgb(picture, 0, 5), (std::array<int, 3>{0, 0, 0}));       // below black: black

  const int16_t view[] = {8191, 0, 0, 4095, 0, 0, 8188, 0, 0, 0, 0, 2047};
  const RgbImage rendered = quorvel::RenderView(view, 4, 1);
  EXPECT_EQ(Rgb(rendered, 0, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(rendered, 0, 1), (std::array<int, 3>{127, 127, 127}));
  EXPECT_EQ(Rgb(rendered, 0, 2), (std::array<int, 3>{255, 255, 255}));  // the strongest strength
  EXPECT_EQ(Rgb(rendered, 0, 3), (std::array<int, 3>{179, 0, 0}));      // interlaced, no comb
}

// The library's pictures, whatever their depth, range and layout: black,
// white and neutral grey of each range, and each pixel's colour from the
// chroma sample over it.
TEST(PngPreview, PlanarPicturesOfEveryDepthRangeAndLayout) {
  // 8-bit limited 4:2:2, 4 x 1: a black and a white pixel of neutral chroma,
  // then a grey pair of red-difference chroma at its top.
  uint8_t y8[] = {16, 235, 126, 126}, cb8[] = {128, 128}, cr8[] = {128, 240};
  QuorvelPicture p{};
  p.width = 4;
  p.height = 1;
  p.bit_depth = 8;
  p.layout = QUORVEL_422;
  p.data[0] = y8;
  p.data[1] = cb8;
  p.data[2] = cr8;
  p.stride[0] = 4;
  p.stride[1] = p.stride[2] = 2;
  RgbImage image = quorvel::RenderPlanar(p);
  ASSERT_EQ(image.width, 4);
  EXPECT_EQ(Rgb(image, 0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(image, 0, 1), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(image, 0, 2), (std::array<int, 3>{255, 37, 128}));  // Y 126: a touch over mid-grey
  EXPECT_EQ(Rgb(image, 0, 3), Rgb(image, 0, 2));

  // 10-bit full range 4:2:0, 2 x 2, little-endian: white, black, grey,
  // grey; the one chroma pair neutral.
  uint8_t y10[] = {0xff, 0x03, 0, 0, 0x00, 0x02, 0x00, 0x02}, c10[] = {0x00, 0x02};
  p = QuorvelPicture{};
  p.width = p.height = 2;
  p.bit_depth = 10;
  p.full_range = 1;
  p.layout = QUORVEL_420;
  p.data[0] = y10;
  p.data[1] = p.data[2] = c10;
  p.stride[0] = 4;
  p.stride[1] = p.stride[2] = 2;
  image = quorvel::RenderPlanar(p);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(Rgb(image, 0, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(image, 0, 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(image, 1, 0), (std::array<int, 3>{128, 128, 128}));

  // 16-bit limited mono: grey, no chroma planes read.
  uint8_t y16[] = {0x00, 0x10, 0x00, 0xeb};
  p = QuorvelPicture{};
  p.width = 2;
  p.height = 1;
  p.bit_depth = 16;
  p.layout = QUORVEL_MONO;
  p.data[0] = y16;
  p.stride[0] = 4;
  image = quorvel::RenderPlanar(p);
  EXPECT_EQ(Rgb(image, 0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(image, 0, 1), (std::array<int, 3>{255, 255, 255}));
}

TEST(PngPreview, GridPlacesFourPanelsAndEncodesAsPng) {
  RgbImage panels[4];
  for (int p = 0; p < 4; ++p) {
    panels[p].width = 3;
    panels[p].height = 2;
    panels[p].rgb.assign(18, static_cast<uint8_t>(10 * (p + 1)));
    panels[p].rgb[0] = 200;  // each panel's top-left pixel
  }
  const RgbImage grid = quorvel::ComposeGrid(panels[0], panels[1], panels[2], panels[3]);
  ASSERT_EQ(grid.width, 6);
  ASSERT_EQ(grid.height, 4);
  RgbImage decoded;
  ASSERT_TRUE(DecodePng(quorvel::EncodePng(grid), decoded));
  EXPECT_EQ(decoded.width, 6);
  EXPECT_EQ(decoded.height, 4);
  EXPECT_EQ(decoded.rgb, grid.rgb);
  const int corners[4][2] = {{0, 0}, {0, 3}, {2, 0}, {2, 3}};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Rgb(decoded, corners[p][0], corners[p][1])[0], 200) << p;
    EXPECT_EQ(Rgb(decoded, corners[p][0] + 1, corners[p][1] + 2)[2], 10 * (p + 1)) << p;
  }
}

TEST(PngPreview, PanelsOfDifferentSizesAreRefused) {
  RgbImage a, b;
  a.width = a.height = 2;
  a.rgb.resize(12);
  b.width = 3;
  b.height = 2;
  b.rgb.resize(18);
  EXPECT_THROW(quorvel::ComposeGrid(a, a, a, b), std::invalid_argument);
}

RgbImage Grey(int32_t width, int32_t height, uint8_t level) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, level);
  return image;
}

// The bounding box of the pixels of one level.
struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box BoxOf(const RgbImage& image, uint8_t level) {
  Box b;
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c)
      if (Rgb(image, r, c) == std::array<int, 3>{level, level, level}) {
        b.left = std::min(b.left, c);
        b.right = std::max(b.right, c);
        b.top = std::min(b.top, r);
        b.bottom = std::max(b.bottom, r);
      }
  return b;
}

// Text is white glyphs of 5 x 7 on a dark box with a margin of one glyph
// pixel, magnified; the rest of the image is left alone.
TEST(PngPreview, TextDrawsGlyphsOnADarkBox) {
  for (int32_t scale : {1, 3}) {
    RgbImage image = Grey(200, 60, 128);
    quorvel::DrawText(image, 10, 20, "i1", scale);
    const Box box = BoxOf(image, 32), white = BoxOf(image, 255);
    // Two glyphs of 6 pixels' advance and the margin: 13 x 9.
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 10 + 13 * scale - 1);
    EXPECT_EQ(box.bottom, 20 + 9 * scale - 1);
    // I's bar spans its glyph's columns 1 to 3, rows 0 to 6; 1 ends in columns 1 to 3 too.
    EXPECT_EQ(white.left, 10 + 2 * scale);
    EXPECT_EQ(white.top, 20 + scale);
    EXPECT_EQ(white.bottom, 20 + 8 * scale - 1);
    EXPECT_EQ(white.right, 10 + (1 + 6 + 3) * scale + scale - 1);
    for (int32_t r = 0; r < image.height; ++r) {
      for (int32_t c = 0; c < image.width; ++c) {
        if (c < box.left || c > box.right || r < box.top || r > box.bottom) {
          ASSERT_EQ(Rgb(image, r, c)[0], 128) << r << "," << c;
        }
      }
    }
  }
  // Lower case draws as capitals; what has no glyph leaves a space.
  RgbImage lower = Grey(40, 10, 128), upper = Grey(40, 10, 128), blank = Grey(40, 10, 128);
  quorvel::DrawText(lower, 0, 0, "ab", 1);
  quorvel::DrawText(upper, 0, 0, "AB", 1);
  quorvel::DrawText(blank, 0, 0, "@~", 1);
  EXPECT_EQ(lower.rgb, upper.rgb);
  EXPECT_EQ(BoxOf(blank, 255).right, -1) << "a glyph for a character without one";
  EXPECT_NE(BoxOf(upper, 255).right, -1);
}

TEST(PngPreview, LabelsAndNotesFitAndClip) {
  RgbImage panel = Grey(640, 360, 0);
  quorvel::LabelPanel(panel, "input");
  const Box label = BoxOf(panel, 32);
  EXPECT_EQ(label.left, 0);
  EXPECT_EQ(label.top, 0);
  EXPECT_EQ(quorvel::LabelScale(640), 2);
  EXPECT_EQ(label.right, (5 * 6 + 1) * 2 - 1);

  RgbImage noted = Grey(640, 360, 0);
  quorvel::NotePanel(noted, "judged progressive");
  const Box note = BoxOf(noted, 32);
  // Centred: the same room on either side, to the pixel.
  EXPECT_LE(std::abs(note.left - (639 - note.right)), 1);
  EXPECT_LE(std::abs(note.top - (359 - note.bottom)), 1);
  EXPECT_NE(BoxOf(noted, 255).right, -1);

  // Panels smaller than the text: cut off, never written past.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{3, 40}}) {
    RgbImage small = Grey(w, h, 0);
    quorvel::LabelPanel(small, "combs: 1234, interlaced");
    quorvel::NotePanel(small, "judged progressive");
    EXPECT_EQ(small.rgb.size(), static_cast<size_t>(w) * h * 3);
  }
  EXPECT_EQ(quorvel::LabelScale(1), 1);
  EXPECT_EQ(quorvel::LabelScale(3840), 4);
}

}  // namespace
