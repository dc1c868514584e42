// SPDX-License-Identifier: BSD-2-Clause
// The settings by the names the command line and the reference cases use:
// each slider and check box identifier in kebab-case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devhost/dev_host.h"

namespace devhost {

using namespace quorvel;

struct SettingName {
  const char* name;  // e.g. "blur-threshold"
  bool isCheck;      // check box, else slider
  int index;         // Track or Check
};

inline constexpr SettingName kSettingNames[int{kTrackCount} + int{kCheckCount}] = {
    {"blur-threshold", false, kBlurThreshold},
    {"low-diff-range", false, kLowDiffRange},
    {"low-diff-threshold", false, kLowDiffThreshold},
    {"interlace-level", false, kInterlaceLevel},
    {"interlace-count", false, kInterlaceCount},
    {"interlace-count2", false, kInterlaceCount2},
    {"skin-protect", true, kSkinProtect},
    {"blur-mode2", true, kBlurMode2},
    {"blur5x5", true, kBlur5x5},
    {"show-strength", true, kShowStrength},
    {"interlace", true, kInterlace},
    {"interlace-two-pass", true, kInterlaceTwoPass},
    {"show-interlace", true, kShowInterlace},
};

const SettingName* FindSetting(std::string_view name);

// Applies options of the form "--name=value" separated by spaces, with no
// range check (the reference cases use values a slider cannot give). Returns
// an error message, or nothing on success.
std::optional<std::string> ApplySettingOptions(Settings& settings, std::string_view options);

}  // namespace devhost
