// SPDX-License-Identifier: BSD-2-Clause
// When the work buffers cannot grow to hold a frame, the frame passes through
// unchanged (luma not even clamped) and the images are still exchanged; the
// buffers the filter had are kept, and growth is tried again on later frames.
#include <gtest/gtest.h>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "tests/hardening/frames.h"

using namespace quorvel;

namespace {

using devhost::Image;
using devhost::Settings;
using qvhard::BandTile;
using qvhard::DifferingPixels;

class FailedGrowth : public testing::Test {
 protected:
  void TearDown() override { SetWorkBufferAllocationFailsForTesting(false); }
};

// The frame as the filter gives it with working allocation, from a fresh host.
Image Filtered(const Image& input, const Settings& settings, int32_t stride = 0) {
  devhost::DevHost host;
  host.SetSettings(settings);
  host.Start();
  return host.RunFrame(input, stride);
}

struct GrowthCase {
  const char* name;
  int32_t width, height, stride;  // each needs more than the start-up buffers
  int checkOn;                    // a check box turned on, or -1
};
void PrintTo(const GrowthCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedGrowthCase : public FailedGrowth, public testing::WithParamInterface<GrowthCase> {};

TEST_P(FailedGrowthCase, PassesTheFrameThroughUnchanged) {
  const GrowthCase& g = GetParam();
  Image input = BandTile(g.width, g.height, 3);
  input.at(0, 0).y = -5;  // the clamp would change these
  input.at(g.height - 1, g.width - 1).y = 5000;
  Settings settings = devhost::DefaultSettings();
  if (g.checkOn >= 0) settings.checks[g.checkOn] = 1;
  ASSERT_GT(DifferingPixels(Filtered(input, settings, g.stride), input), 0u)
      << "with working allocation the filter changes this frame";

  devhost::DevHost host;
  host.SetSettings(settings);
  host.Start();
  const size_t capacity = ModuleInstance().buffers.pixelCapacity;
  SetWorkBufferAllocationFailsForTesting(true);
  const Image out = host.RunFrame(input, g.stride);
  EXPECT_TRUE(host.lastReport().exchanged);
  EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  EXPECT_EQ(DifferingPixels(out, input), 0u);
  EXPECT_EQ(ModuleInstance().buffers.pixelCapacity, capacity) << "the old buffers are kept";
  EXPECT_NE(ModuleInstance().buffers.combImage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, FailedGrowthCase,
    testing::Values(GrowthCase{"TooManyPixels", 1000, 600, 0, -1},
                    GrowthCase{"RowLongerThanTheLineScratch", 900, 12, 0, -1},
                    GrowthCase{"ColumnTallerThanTheColumnScratch", 12, 700, 0, -1},
                    GrowthCase{"StrideTimesHeightTooLarge", 100, 500, 1200, -1},
                    GrowthCase{"InterlaceViewRequested", 1000, 600, 1004, kShowInterlace},
                    GrowthCase{"StrengthViewRequested", 1000, 600, 0, kShowStrength}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

// After a failed growth a frame that fits the old buffers is filtered as
// usual, and once memory is there again the large frame is filtered too.
TEST_F(FailedGrowth, KeepsWorkingAndGrowsLater) {
  const Settings settings = devhost::DefaultSettings();
  const Image small = BandTile(320, 240, 5);
  const Image large = BandTile(1280, 720, 6);
  const Image smallFiltered = Filtered(small, settings);
  const Image largeFiltered = Filtered(large, settings);

  devhost::DevHost host;
  host.Start();
  SetWorkBufferAllocationFailsForTesting(true);
  EXPECT_EQ(DifferingPixels(host.RunFrame(large), large), 0u);
  EXPECT_EQ(DifferingPixels(host.RunFrame(small), smallFiltered), 0u);
  SetWorkBufferAllocationFailsForTesting(false);
  EXPECT_EQ(DifferingPixels(host.RunFrame(large), largeFiltered), 0u);
  EXPECT_GE(ModuleInstance().buffers.pixelCapacity, size_t{1280} * 720);
}

// With no buffers at all from the start, every frame passes through, empty
// ones included, until an allocation succeeds.
TEST_F(FailedGrowth, StartWithoutBuffersPassesThroughThenRecovers) {
  const Settings settings = devhost::DefaultSettings();
  const Image small = BandTile(64, 48, 9);
  const Image smallFiltered = Filtered(small, settings);
  ASSERT_GT(DifferingPixels(smallFiltered, small), 0u);

  SetWorkBufferAllocationFailsForTesting(true);
  devhost::DevHost host;
  host.Start();
  EXPECT_EQ(ModuleInstance().buffers.combImage, nullptr);
  EXPECT_EQ(DifferingPixels(host.RunFrame(small, 70), small), 0u);
  EXPECT_TRUE(host.lastReport().exchanged);
  EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  for (const Image& empty : {Image(0, 5), Image(5, 0), Image(0, 0)}) {
    EXPECT_EQ(host.RunFrame(empty, 8), empty);
    EXPECT_TRUE(host.lastReport().exchanged);
  }
  SetWorkBufferAllocationFailsForTesting(false);
  EXPECT_EQ(DifferingPixels(host.RunFrame(small), smallFiltered), 0u);
}

}  // namespace
