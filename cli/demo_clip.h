// SPDX-License-Identifier: BSD-2-Clause
// The built-in sample clip: made in code, the same on every machine. Smooth
// gradients with grain, a dark region, a skin-tone patch, fine detail and a
// bar moving across the picture, interlaced in the middle of the clip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

constexpr int32_t kDemoWidth = 640;
constexpr int32_t kDemoHeight = 360;
constexpr int32_t kDemoFrames = 24;
// Frames kDemoInterlacedFirst..kDemoInterlacedLast have their odd rows half a
// frame later than their even rows, as an interlaced camera takes them.
constexpr int32_t kDemoInterlacedFirst = 10;
constexpr int32_t kDemoInterlacedLast = 17;
constexpr int32_t kDemoPreviewFrame = 12;

// One 8-bit limited-range 4:2:0 frame: `y` is width x height, `cb` and `cr`
// are ceil(width / 2) x ceil(height / 2).
struct DemoPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> y, cb, cr;
};

// Frame `index` of the clip at any size (the scene scales with it).
DemoPicture GenerateDemoPicture(int32_t index, int32_t width, int32_t height);

// The Y4M stream header the demo clip is written with.
std::string DemoClipHeader(int32_t width, int32_t height);

}  // namespace quorvel
