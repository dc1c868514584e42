// SPDX-License-Identifier: BSD-2-Clause
// The sample clip: the same on every run, and what it is made to show is
// there (the interlaced segment is judged interlaced, the rest is not).
#include "cli/demo_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/demo_frame.h"
#include "cli/frame_filter.h"
#include "cli/options.h"
#include "cli/yc_stream.h"

namespace {

TEST(DemoClip, IsDeterministicAndScales) {
  const quorvel::DemoPicture a = quorvel::GenerateDemoPicture(3, 64, 36);
  const quorvel::DemoPicture b = quorvel::GenerateDemoPicture(3, 64, 36);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.cb, b.cb);
  EXPECT_EQ(a.y.size(), 64u * 36);
  EXPECT_EQ(a.cb.size(), 32u * 18);
  const quorvel::DemoPicture odd = quorvel::GenerateDemoPicture(0, 33, 17);
  EXPECT_EQ(odd.cr.size(), 17u * 9);
  EXPECT_NE(quorvel::GenerateDemoPicture(4, 64, 36).y, a.y) << "frames differ (grain, motion)";
  for (uint8_t v : a.y) {
    ASSERT_GE(v, 16);
    ASSERT_LE(v, 235);
  }
}

TEST(DemoClip, FrameIsThePictureAsTheFilterSeesIt) {
  const quorvel::DemoPicture p = quorvel::GenerateDemoPicture(5, 20, 10);
  const devhost::Image frame = quorvel::GenerateDemoFrame(5, 20, 10);
  ASSERT_EQ(frame.width, 20);
  // Limited range: (Y - 16) * 4096 / 219, chroma (C - 128) * 4096 / 224, rounded.
  const auto luma = [](int v) {
    return static_cast<int16_t>(std::lround((v - 16) * 4096 / 219.0));
  };
  const auto chroma = [](int v) {
    return static_cast<int16_t>(std::lround((v - 128) * 4096 / 224.0));
  };
  EXPECT_EQ(frame.at(3, 7).y, luma(p.y[3 * 20 + 7]));
  EXPECT_EQ(frame.at(3, 7).cb, chroma(p.cb[1 * 10 + 3]));
  EXPECT_EQ(frame.at(3, 7).cr, chroma(p.cr[1 * 10 + 3]));
}

// The interlace view tells the judgement by its red-difference chroma.
bool JudgedInterlaced(int32_t index) {
  QuorvelSettings settings = quorvel::DefaultSettings();
  settings.show_interlace = 1;
  settings.preview = 1;
  quorvel::FrameFilter filter(quorvel::YcFormat(quorvel::kDemoWidth, quorvel::kDemoHeight),
                              settings);
  const devhost::Image frame =
      quorvel::GenerateDemoFrame(index, quorvel::kDemoWidth, quorvel::kDemoHeight);
  std::vector<int16_t> yc(3 * frame.pixels.size());
  std::memcpy(yc.data(), frame.pixels.data(), yc.size() * sizeof(int16_t));
  filter.FilterYc(index, yc.data());
  return yc[2] == 2047;  // the first pixel's cr
}

TEST(DemoClip, OnlyTheInterlacedSegmentIsJudgedInterlaced) {
  for (int32_t i = 0; i < quorvel::kDemoFrames; ++i) {
    const bool interlaced = i >= quorvel::kDemoInterlacedFirst && i <= quorvel::kDemoInterlacedLast;
    EXPECT_EQ(JudgedInterlaced(i), interlaced) << "frame " << i;
  }
  EXPECT_GE(quorvel::kDemoPreviewFrame, quorvel::kDemoInterlacedFirst);
  EXPECT_LE(quorvel::kDemoPreviewFrame, quorvel::kDemoInterlacedLast);
}

}  // namespace
