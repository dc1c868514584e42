// SPDX-License-Identifier: BSD-2-Clause
#include "obs/texts.h"

namespace quorvel_obs {

namespace {

// The preset list's tooltip: what choosing one does, then each preset's
// own description.
std::string PresetTooltip() {
  std::string text =
      "Sets the settings a kind of footage needs and leaves the others as they are; the list "
      "then returns to its first line, so that a setting changed afterwards is kept.";
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo* p = quorvel_preset_info(i);
    // Each preset begins a new line; IniValue later escapes that line break for the locale file.
    text += std::string("\n") + p->name + ": " + p->description;
  }
  return text;
}

}  // namespace

std::string NameKey() {
  return "quorvel.name";
}
std::string LabelKey(const QuorvelSettingInfo& info) {
  return info.name;
}
std::string TooltipKey(const QuorvelSettingInfo& info) {
  return std::string(info.name) + ".tooltip";
}
std::string ChoiceKey(const QuorvelSettingInfo& info, int value) {
  // choices starts at the setting's minimum: with a minimum of 1, value 1 reads choices[0]. The
  // caller must pass a value within the setting's range, for a setting that has choices.
  return std::string(info.name) + "." + info.choices[value - info.minimum];
}
std::string PresetLabelKey() {
  return kPresetProperty;
}
std::string PresetTooltipKey() {
  return std::string(kPresetProperty) + ".tooltip";
}
std::string PresetNoneKey() {
  return std::string(kPresetProperty) + ".none";
}
std::string PresetKey(const QuorvelPresetInfo& preset) {
  return std::string(kPresetProperty) + "." + preset.name;
}

std::vector<LocaleEntry> EnglishTexts() {
  std::vector<LocaleEntry> e;
  e.push_back({NameKey(), "Luma smoothing (quorvel)"});
  e.push_back({PresetLabelKey(), "Preset"});
  e.push_back({PresetTooltipKey(), PresetTooltip()});
  e.push_back({PresetNoneKey(), "(choose a preset)"});
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo* p = quorvel_preset_info(i);
    e.push_back({PresetKey(*p), p->name});
  }
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    e.push_back({LabelKey(info), info.label});
    e.push_back({TooltipKey(info), info.description});
    // A setting whose choices is null adds no entries here, however wide its range.
    for (int v = info.minimum; info.choices && v <= info.maximum; ++v)
      e.push_back({ChoiceKey(info, v), info.choices[v - info.minimum]});
  }
  return e;
}

// Builds the whole list for each lookup and takes the first match. GetName keeps the result, and
// Text asks only after the locale lookup has failed.
std::string EnglishText(const std::string& key) {
  for (const LocaleEntry& e : EnglishTexts())
    if (e.key == key) return e.text;
  return "";
}

// A text a"b becomes "a\"b", and a line break becomes a backslash and an n, so that a text of
// several lines stays on one line of the file.
std::string IniValue(const std::string& text) {
  std::string v = "\"";
  for (char c : text) {
    if (c == '"')
      v += "\\\"";
    else if (c == '\n')
      v += "\\n";
    else
      v += c;
  }
  return v + "\"";
}

}  // namespace quorvel_obs
