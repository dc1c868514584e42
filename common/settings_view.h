// SPDX-License-Identifier: BSD-2-Clause
// The settings as a frame's stages read them: the slider and check box
// values where their owner keeps them, read at the point of use, and the
// owner's answer to "is the output being saved?", asked only where the
// interlace stage needs it.
#pragma once

#include <cstdint>

#include "common/setting_ranges.h"

namespace quorvel {

struct SettingsView {
  const int32_t* track = nullptr;  // kTrackCount values
  const int32_t* check = nullptr;  // kCheckCount values
  // Whether the output is being saved; a view without the question counts
  // as saving, the answer that never puts a diagnostic view into a file.
  bool (*isSaving)(const void* owner) = nullptr;
  const void* owner = nullptr;
};

inline int32_t TrackValue(const SettingsView& s, Track t) {
  return s.track[t];
}

// A check box counts as on only when its value is exactly 1.
inline bool CheckOn(const SettingsView& s, Check c) {
  return s.check[c] == 1;
}

inline bool IsSaving(const SettingsView& s) {
  return !s.isSaving || s.isSaving(s.owner);
}

}  // namespace quorvel
