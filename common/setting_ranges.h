// SPDX-License-Identifier: BSD-2-Clause
// The filter's thirteen settings as numbers: the six sliders and the seven
// check boxes in table order, each with its name, range and default. The
// module's table, the library's descriptor and every host read them here.
#pragma once

#include <cstdint>

namespace quorvel {

// Slider and check box indexes, in table order.
enum Track : int {
  kBlurThreshold = 0,
  kLowDiffRange = 1,
  kLowDiffThreshold = 2,
  kInterlaceLevel = 3,
  kInterlaceCount = 4,
  kInterlaceCount2 = 5,
  kTrackCount = 6,
};

enum Check : int {
  kSkinProtect = 0,
  kBlurMode2 = 1,
  kBlur5x5 = 2,
  kShowStrength = 3,
  kInterlace = 4,
  kInterlaceTwoPass = 5,
  kShowInterlace = 6,
  kCheckCount = 7,
};

struct SettingRange {
  const char* name;  // the command's option, the hosts' property
  int32_t minimum, maximum, defaultValue;
};

inline constexpr SettingRange kTrackRanges[kTrackCount] = {
    {"blur-threshold", 0, 100, 50},     {"low-diff-range", 0, 2, 0},
    {"low-diff-threshold", 0, 100, 50}, {"interlace-level", 0, 100, 50},
    {"interlace-count", 0, 100, 50},    {"interlace-count2", 0, 100, 50},
};

inline constexpr SettingRange kCheckRanges[kCheckCount] = {
    {"skin-protect", 0, 1, 1},   {"blur-mode2", 0, 1, 1}, {"blur5x5", 0, 1, 1},
    {"show-strength", 0, 1, 0},  {"interlace", 0, 1, 1},  {"interlace-two-pass", 0, 1, 1},
    {"show-interlace", 0, 1, 0},
};

}  // namespace quorvel
