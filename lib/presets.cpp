// SPDX-License-Identifier: BSD-2-Clause
// Named bundles of settings for common kinds of footage, the same in every
// host. Chosen by what docs/settings.md's pictures show (scripts/gallery).
#include <cstring>

#include "lib/descriptor.h"

namespace quorvel {
namespace {

// Offers ready-made sets of setting values that hosts can list by index and apply by name. A
// preset overlays the caller's settings: it writes just the values it names, through
// quorvel_settings_set, so the descriptor's names and ranges apply to it too.
struct PresetSetting {
  const char* name;
  int value;
};

// Holds at most two settings. settingCount must match those filled in: an unused slot has a null
// name, which the setter rejects, failing the whole preset.
struct Preset {
  QuorvelPresetInfo info;
  PresetSetting settings[2];
  int settingCount;
};

const Preset kPresets[] = {
    {{"photo", "Grainy camera footage with people: grain smoothed harder (blur-threshold=75)."},
     {{"blur-threshold", 75}},
     1},
    {{"line-art",
      "Cartoons, anime, line art: thin dark lines kept (blur-mode2=0, skin-protect=0)."},
     {{"blur-mode2", 0}, {"skin-protect", 0}},
     2},
    {{"grey",
      "Mono or grey footage, skies, screen captures: mid-grey smoothed too (skin-protect=0)."},
     {{"skin-protect", 0}},
     1},
    {{"progressive", "Progressive footage: never judged interlaced (interlace=off)."},
     {{"interlace", QUORVEL_INTERLACE_OFF}},
     1},
};

constexpr int kPresetCount = sizeof(kPresets) / sizeof(kPresets[0]);

}  // namespace
}  // namespace quorvel

extern "C" {

int quorvel_preset_count(void) {
  return quorvel::kPresetCount;
}

const QuorvelPresetInfo* quorvel_preset_info(int index) {
  if (index < 0 || index >= quorvel::kPresetCount) return nullptr;
  return &quorvel::kPresets[index].info;
}

int quorvel_apply_preset(QuorvelSettings* s, const char* name) {
  if (!s || !name) return QUORVEL_EINVAL;
  for (const quorvel::Preset& p : quorvel::kPresets) {
    if (std::strcmp(p.info.name, name) != 0) continue;
    // Works on a copy, so if the second setting of line-art were refused, the caller would not be
    // left with blur-mode2 alone changed.
    QuorvelSettings changed = *s;
    for (int i = 0; i < p.settingCount; ++i)
      if (quorvel_settings_set(&changed, p.settings[i].name, p.settings[i].value) != QUORVEL_OK)
        return QUORVEL_EINVAL;
    *s = changed;
    return QUORVEL_OK;
  }
  return QUORVEL_EINVAL;
}

}  // extern "C"
