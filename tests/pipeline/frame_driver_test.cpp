// SPDX-License-Identifier: BSD-2-Clause
// The frame callback as the host sees it: the exchange of the two images,
// what is never written, and frames larger than the start-up buffers.
#include <gtest/gtest.h>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "tests/test_support.h"

using namespace quorvel;

namespace {

using qvtest::Image;

// Stride counts pixels, not bytes, and is at least the width in every geometry used here.
struct Geometry {
  int32_t width, height, stride;
};

class ExchangeTest : public testing::TestWithParam<std::tuple<Geometry, const char*>> {};

TEST_P(ExchangeTest, PointersExchangedAndNothingBeyondWidthWritten) {
  const auto& [g, options] = GetParam();
  devhost::DevHost host;
  host.SetSettings(qvtest::WithOptions(options));
  host.Start();
  const Image in = qvtest::NoiseImage(g.width, g.height, 7);
  // The second frame runs through the same host, so it also meets whatever state the first one
  // left behind.
  for (int frame = 0; frame < 2; ++frame) {
    host.RunFrame(in, g.stride);
    EXPECT_TRUE(host.lastReport().exchanged);
    EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
  }
}

// Six geometries times five option strings give 30 tests. With {0, 5, 3} all 15 samples of an
// image lie beyond the width, so none may be written; {5, 0, 5} has no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Frames, ExchangeTest,
    testing::Combine(testing::Values(Geometry{0, 0, 0}, Geometry{0, 5, 3}, Geometry{5, 0, 5},
                                     Geometry{1, 1, 3}, Geometry{7, 9, 11}, Geometry{64, 48, 70}),
                     testing::Values("", "--show-strength=1", "--blur-mode2=0 --blur5x5=0",
                                     "--show-interlace=1 --interlace-count=0 --interlace-level=0",
                                     "--interlace-count=0 --interlace-level=0")));

TEST(FrameDriver, ChecksAreReadFromTheRecordAtEveryFrame) {
  devhost::DevHost host;
  host.Start();
  const Image in(8, 8, YcPixel{0, 5, 5});
  EXPECT_EQ(host.RunFrame(in).at(3, 3).cb, 5);
  // No FilterUpdate: the driver reads the check box itself.
  host.SetCheck(kShowStrength, 1);
  const Image view = host.RunFrame(in);
  // The same input now gives chroma 0 and luma 4094 instead of its own chroma 5, which tells the
  // strength view from a smoothed picture.
  EXPECT_EQ(view.at(3, 3).cb, 0);
  EXPECT_EQ(view.at(3, 3).y, 4094);
}

TEST(FrameDriver, StrengthZeroPixelsComeOutClampedWithTheirChroma) {
  // With LowDiffThreshold 0 no block is flat, so every strength is 0.
  Image in = qvtest::NoiseImage(20, 10, 11, -200, 4300);
  // Set by hand so that both ends of the clamp are met whatever the noise holds: -5 must become 0
  // and 5000 must become 4095.
  in.at(0, 0).y = -5;
  in.at(0, 1).y = 5000;
  Image expected = in;
  for (YcPixel& p : expected.pixels) p.y = p.y < 0 ? 0 : (p.y > 4095 ? 4095 : p.y);
  EXPECT_EQ(qvtest::RunOnce(in, qvtest::WithOptions("--low-diff-threshold=0 --interlace=0")),
            expected);
}

// The clamp is done in place in the host's input image, so after the exchange the host finds
// clamped luma there, not its original samples. Index 5 is row 1, column 1 at stride 4.
TEST(FrameDriver, ScratchLeftToTheHostHoldsTheClampedInput) {
  devhost::DevHost host;
  host.Start();
  std::vector<YcPixel> a(4 * 4, YcPixel{5000, 1, 2}), b(4 * 4);
  a[5].y = -5;
  YcPixel* result = host.RunFrameInPlace(a.data(), b.data(), 4, 4, 4);
  EXPECT_EQ(result, b.data());
  EXPECT_EQ(a[0].y, 4095);
  EXPECT_EQ(a[5].y, 0);
}

// Frames beyond 860 x 580 grow the buffers once; the result does not depend
// on the stride or on the buffers having grown before.
TEST(FrameDriver, LargeFramesGrowTheBuffersAndMatchAcrossStrides) {
  for (const Geometry g : {Geometry{1920, 1080, 1920}, Geometry{3840, 2160, 3840}}) {
    const Image in = qvtest::NoiseImage(g.width, g.height, 5, 0, 900, 50);
    devhost::DevHost host;
    host.Start();
    // Read after Start, so that it is the start-up capacity the growth is measured against.
    const size_t before = ModuleInstance().buffers.pixelCapacity;
    const Image out = host.RunFrame(in, g.stride);
    EXPECT_TRUE(host.lastReport().exchanged);
    EXPECT_GE(ModuleInstance().buffers.pixelCapacity, static_cast<size_t>(g.stride) * g.height);
    EXPECT_GT(ModuleInstance().buffers.pixelCapacity, before);
    EXPECT_FALSE(out == in) << "the frame was smoothed";
    // The wider stride needs more room for the same picture, 1933 x 1080 instead of 1920 x 1080
    // pixels, yet the visible pixels must stay equal.
    const Image padded = host.RunFrame(in, g.stride + 13);
    EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
    EXPECT_EQ(padded, out);
  }
}

TEST(FrameDriver, FramesThatFitAllocateNothing) {
  devhost::DevHost host;
  host.Start();
  // The address stands in for the allocation: buffers that were replaced would normally show up as
  // a different pointer.
  const YcPixel* comb = ModuleInstance().buffers.combImage;
  host.RunFrame(qvtest::NoiseImage(860, 580, 1));
  // Only 100 columns are visible, but the need follows the stride: 860 x 580 = 498800 pixels,
  // exactly as for the frame before.
  host.RunFrame(qvtest::NoiseImage(100, 580, 1), 860);
  EXPECT_EQ(ModuleInstance().buffers.combImage, comb);
}

TEST(FrameDriver, FailedGrowthPassesTheFrameThrough) {
  devhost::DevHost host;
  host.Start();
  // 700000 pixels exceed the start-up size and force a growth. Luma from -100 to 4200 makes a
  // clamp visible, so equality below shows that even that step was skipped.
  const Image in = qvtest::NoiseImage(1000, 700, 9, -100, 4200);
  SetWorkBufferAllocationFailsForTesting(true);
  const Image out = host.RunFrame(in);
  // The switch belongs to no host object, so it must be reset before the next frame and before
  // other tests run.
  SetWorkBufferAllocationFailsForTesting(false);
  EXPECT_TRUE(host.lastReport().exchanged);
  EXPECT_EQ(out, in) << "unchanged, luma unclamped";
  // Growth succeeds on a later frame.
  EXPECT_FALSE(host.RunFrame(in) == in);
}

}  // namespace
