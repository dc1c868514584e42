// SPDX-License-Identifier: BSD-2-Clause
#include "devhost/setting_names.h"

#include <charconv>

namespace devhost {

using namespace quorvel;

// Turns option text into slider and check box values. ApplySettingOptions takes one
// space-separated piece at a time, resolves its name through FindSetting and stores the parsed
// number at once. Options ahead of a bad one therefore stay applied when an error is returned.
const SettingName* FindSetting(std::string_view name) {
  for (const SettingName& s : kSettingNames)
    if (name == s.name) return &s;
  return nullptr;
}

std::optional<std::string> ApplySettingOptions(Settings& settings, std::string_view options) {
  while (!options.empty()) {
    const size_t space = options.find(' ');
    std::string_view option = options.substr(0, space);
    options = space == std::string_view::npos ? std::string_view{} : options.substr(space + 1);
    if (option.empty()) continue;
    const size_t equals = option.find('=');
    if (option.substr(0, 2) != "--" || equals == std::string_view::npos)
      return "malformed option: " + std::string(option);
    // In "--interlace=1" the equals sign is at 11, so the name is the 9 characters from 2.
    const SettingName* setting = FindSetting(option.substr(2, equals - 2));
    if (!setting) return "unknown setting: " + std::string(option);
    const std::string_view text = option.substr(equals + 1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "12x" is caught only by the end check.
    if (ec != std::errc{} || end != text.data() + text.size())
      return "bad value: " + std::string(option);
    (setting->isCheck ? settings.checks[setting->index] : settings.tracks[setting->index]) = value;
  }
  return std::nullopt;
}

}  // namespace devhost
