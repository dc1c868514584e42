// SPDX-License-Identifier: BSD-2-Clause
// The settings' descriptor and the presets, with the field of QuorvelSettings
// each setting is stored in.
#pragma once

#include <quorvel/quorvel.h>

namespace quorvel {

struct SettingEntry {
  QuorvelSettingInfo info;
  int QuorvelSettings::*field;
};

inline constexpr int kSettingCount = 16;
extern const SettingEntry kSettingEntries[kSettingCount];

// The entry named `name`; null for none.
const SettingEntry* FindSetting(const char* name);

// True when every setting of `s` is within its range and the reserved words
// are zero.
bool SettingsValid(const QuorvelSettings& s);

}  // namespace quorvel
