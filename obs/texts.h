// SPDX-License-Identifier: BSD-2-Clause
// The module's words: every text it shows, by the key it is looked up under
// in data/locale/*.ini, with its English text. The settings' labels and
// tooltips and the presets' texts are the library's own; the build's
// locale program prints this list as en-US.ini, so that a translation has
// every key and the module, without a locale file, still says the same.
#pragma once

#include <quorvel/quorvel.h>

#include <string>
#include <vector>

namespace quorvel_obs {

// The source's id, as OBS stores it in scene collections.
constexpr const char* kFilterId = "quorvel_filter";
// The property that applies a preset; an empty value chooses none.
constexpr const char* kPresetProperty = "preset";

struct LocaleEntry {
  std::string key, text;
};

std::string NameKey();                                             // the filter's display name
std::string LabelKey(const QuorvelSettingInfo& info);              // "blur-threshold"
std::string TooltipKey(const QuorvelSettingInfo& info);            // "blur-threshold.tooltip"
std::string ChoiceKey(const QuorvelSettingInfo& info, int value);  // "interlace.auto"
std::string PresetLabelKey();                                      // "preset"
std::string PresetTooltipKey();                                    // "preset.tooltip"
std::string PresetNoneKey();                                       // "preset.none"
std::string PresetKey(const QuorvelPresetInfo& preset);            // "preset.line-art"

// Every key and its English text, in the order the properties show them.
std::vector<LocaleEntry> EnglishTexts();

// The English text of `key` ("" for a key the module does not use).
std::string EnglishText(const std::string& key);

// `text` as an .ini value: quoted, with quotes and line breaks escaped.
std::string IniValue(const std::string& text);

}  // namespace quorvel_obs
