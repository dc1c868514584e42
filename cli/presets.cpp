// SPDX-License-Identifier: BSD-2-Clause
#include "cli/presets.h"

#include <algorithm>

#include "cli/options.h"

namespace quorvel {

// The comparison is by content, exact and case-sensitive.
const QuorvelPresetInfo* FindPreset(std::string_view name) {
  for (int i = 0; i < quorvel_preset_count(); ++i)
    if (name == quorvel_preset_info(i)->name) return quorvel_preset_info(i);
  return nullptr;
}

std::vector<PresetSetting> PresetSettings(const char* name) {
  // The preset over two settings that differ in every option: what it sets
  // comes out the same from both, whatever it was before.
  QuorvelSettings a = DefaultSettings(), b = a;
  // `b` gets the minimum, or the maximum where `a` already stands at the minimum. With a range of
  // 0..10 and a default of 3, a has 3 and b has 0: a preset that sets 5 leaves 5 in both, one that
  // does not touch the option leaves them different.
  for (const QuorvelSettingInfo* s : SettingOptions())
    quorvel_settings_set(&b, s->name, SettingValue(a, *s) == s->minimum ? s->maximum : s->minimum);
  std::vector<PresetSetting> set;
  if (quorvel_apply_preset(&a, name) != QUORVEL_OK || quorvel_apply_preset(&b, name) != QUORVEL_OK)
    return set;
  for (const QuorvelSettingInfo* s : SettingOptions())
    if (SettingValue(a, *s) == SettingValue(b, *s)) set.push_back({s, SettingValue(a, *s)});
  return set;
}

void ApplyPreset(const std::string& option, const std::string& name, QuorvelSettings& settings) {
  // Any status other than QUORVEL_OK is reported as an unknown name.
  if (quorvel_apply_preset(&settings, name.c_str()) == QUORVEL_OK) return;
  std::string names;
  for (int i = 0; i < quorvel_preset_count(); ++i)
    names += std::string(names.empty() ? "" : ", ") + quorvel_preset_info(i)->name;
  throw UsageError(option + "=" + name + ": no such preset (" + names + ")");
}

std::string PresetSettingsText(const char* name) {
  std::string text;
  for (const PresetSetting& p : PresetSettings(name))
    text += std::string(text.empty() ? "" : " ") + "--" + p.setting->name + "=" +
            std::to_string(p.value);
  return text;
}

std::string PresetHelpText() {
  std::string text =
      "  --preset=NAME               several settings at once; options after it override\n"
      "                              it, options before it are overridden. NAME is one of:\n";
  const std::string indent(30, ' ');
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo& p = *quorvel_preset_info(i);
    std::string left = "    " + std::string(p.name);
    // Pads to column 30, where the descriptions are indented too, but keeps at least one space: an
    // 8-character name makes 12 and is padded to 30, a 27-character one makes 31 and grows to 32.
    left.resize(std::max<size_t>(left.size() + 1, 30), ' ');
    text += left + PresetSettingsText(p.name) + "\n";
    // The indent leaves 49 of 79 columns for the description. The settings above are not wrapped.
    for (const std::string& line : Wrap(p.description, 79 - indent.size()))
      text += indent + line + "\n";
  }
  return text;
}

}  // namespace quorvel
