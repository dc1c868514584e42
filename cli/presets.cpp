#include "cli/presets.h"

#include <algorithm>

#include "cli/options.h"

namespace quorvel {

// Chosen by what docs/settings.md's pictures show (scripts/gallery).
const Preset kPresets[4] = {
    {"photo",
     "grainy camera footage with people: grain smoothed harder",
     {{"blur-threshold", 75}},
     1},
    {"line-art",
     "cartoons, anime, line art: thin dark lines kept",
     {{"blur-mode2", 0}, {"skin-protect", 0}},
     2},
    {"grey",
     "mono or grey footage, skies, screen captures: mid-grey too",
     {{"skin-protect", 0}},
     1},
    {"progressive", "progressive footage: never judged interlaced", {{"interlace", 0}}, 1},
};

const Preset* FindPreset(std::string_view name) {
  for (const Preset& p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}

void ApplyPreset(const std::string& option, const std::string& name, QuorvelSettings& settings) {
  const Preset* preset = FindPreset(name);
  if (!preset) {
    std::string names;
    for (const Preset& p : kPresets) names += std::string(names.empty() ? "" : ", ") + p.name;
    throw UsageError(option + "=" + name + ": no such preset (" + names + ")");
  }
  for (int i = 0; i < preset->settingCount; ++i) {
    const PresetSetting& s = preset->settings[i];
    settings.*FindSettingOption(s.option)->field = s.value;
  }
}

std::string PresetSettingsText(const Preset& preset) {
  std::string text;
  for (int i = 0; i < preset.settingCount; ++i)
    text += std::string(i ? " " : "") + "--" + preset.settings[i].option + "=" +
            std::to_string(preset.settings[i].value);
  return text;
}

std::string PresetHelpText() {
  std::string text =
      "  --preset=NAME               several settings at once; options after it override\n"
      "                              it, options before it are overridden. NAME is one of:\n";
  for (const Preset& p : kPresets) {
    std::string left = "    " + std::string(p.name);
    left.resize(std::max<size_t>(left.size() + 1, 30), ' ');
    text += left + PresetSettingsText(p) + "\n";
    text += std::string(30, ' ') + p.suits + "\n";
  }
  return text;
}

}  // namespace quorvel
