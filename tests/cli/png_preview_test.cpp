// Preview pictures: colours of pictures and views, the grid, and PNG files
// that libpng reads back.
#include "cli/png_preview.h"

#include <gtest/gtest.h>
#include <png.h>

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

}  // namespace
