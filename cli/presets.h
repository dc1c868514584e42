// SPDX-License-Identifier: BSD-2-Clause
// Named bundles of the filter's settings for common kinds of footage
// (--preset=NAME), the library's. A preset sets its settings where it stands
// on the command line: options after it override it, options before it are
// overridden.
#pragma once

#include <quorvel/quorvel.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The preset of that name, or null.
const QuorvelPresetInfo* FindPreset(std::string_view name);

// One setting a preset sets, and its value.
struct PresetSetting {
  const QuorvelSettingInfo* setting;
  int value;
};

// What the preset `name` sets, in the descriptor's order, as the library
// applies it; empty for no such preset.
std::vector<PresetSetting> PresetSettings(const char* name);

// Sets the preset NAME's settings; throws UsageError naming the presets when
// there is none of that name. `option` is how the user spelt the option.
void ApplyPreset(const std::string& option, const std::string& name, QuorvelSettings& settings);

// "--blur-mode2=0 --skin-protect=0": what the preset sets.
std::string PresetSettingsText(const char* name);

// The lines of --help that list the presets.
std::string PresetHelpText();

}  // namespace quorvel
