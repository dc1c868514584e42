// Named bundles of the filter's settings for common kinds of footage
// (--preset=NAME). A preset sets its settings where it stands on the command
// line: options after it override it, options before it are overridden.
#pragma once

#include <quorvel/quorvel.h>

#include <string>
#include <string_view>

namespace quorvel {

// One setting of a preset: the option's name and its value.
struct PresetSetting {
  const char* option;
  int value;
};

struct Preset {
  const char* name;
  const char* suits;  // the footage it is for
  PresetSetting settings[3];
  int settingCount;
};

extern const Preset kPresets[4];

const Preset* FindPreset(std::string_view name);

// Sets the preset NAME's settings; throws UsageError naming the presets when
// there is none of that name. `option` is how the user spelt the option.
void ApplyPreset(const std::string& option, const std::string& name, QuorvelSettings& settings);

// "--blur-mode2=0 --skin-protect=0": what the preset sets.
std::string PresetSettingsText(const Preset& preset);

// The lines of --help that list the presets.
std::string PresetHelpText();

}  // namespace quorvel
