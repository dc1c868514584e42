// SPDX-License-Identifier: BSD-2-Clause
// The one description of the settings every host builds its controls from:
// names, labels, ranges, defaults and the tooltips that say what to beware
// of. Ranges and defaults of the filter's thirteen come from its own table.
#include "lib/descriptor.h"

#include <cstring>

#include "common/setting_ranges.h"

namespace quorvel {
namespace {

// Keeps one table that ties each setting's name, label, range, default and tooltip to the
// QuorvelSettings member holding its value. The C functions for listing, reading and writing
// settings go through it, and so does the whole-struct check that quorvel_open and
// quorvel_set_settings run first. Access by name finds the entry with FindSetting, then reaches
// the value through the entry's member pointer. The table is constant, so nothing here depends on
// call order.
constexpr const char* kInterlaceChoices[] = {"off", "on", "auto"};
// Labels in value order: the cpu entry runs from QUORVEL_CPU_AUTO to QUORVEL_CPU_AVX512, and a new
// level needs its label at the matching place.
constexpr const char* kCpuChoices[] = {"auto", "scalar", "sse2", "avx2", "avx512"};

// Builds a slider's entry from the filter's own range table, so name and limits can't drift from
// it. The closing nullptr means no choice labels.
constexpr SettingEntry Slider(Track t, const char* label, const char* description,
                              int QuorvelSettings::*field) {
  const SettingRange& r = kTrackRanges[t];
  return {
      {r.name, label, QUORVEL_SLIDER, r.minimum, r.maximum, r.defaultValue, description, nullptr},
      field};
}

// As Slider, but indexed by Check into kCheckRanges; the two enums number separate tables.
constexpr SettingEntry Box(Check c, const char* label, const char* description,
                           int QuorvelSettings::*field) {
  const SettingRange& r = kCheckRanges[c];
  return {
      {r.name, label, QUORVEL_CHECK, r.minimum, r.maximum, r.defaultValue, description, nullptr},
      field};
}

}  // namespace

// The order matters: ToRecordValues copies the first kTrackCount entries into the tracks and the
// next kCheckCount into the checks by position alone. Settings outside the filter's tables
// (preview, threads, cpu) must therefore stay at the end. Interlace sits among the checks but
// spells out its range as 0 to 2 to make room for auto; the value copied from it is replaced by 0
// or 1 for each picture before the filter runs.
const SettingEntry kSettingEntries[kSettingCount] = {
    Slider(kBlurThreshold, "Blur threshold",
           "How strongly to smooth: 0 leaves the picture as it is, 100 smooths the most.",
           &QuorvelSettings::blur_threshold),
    Slider(kLowDiffRange, "Flat block size",
           "The size of the blocks judged flat or not: 0 = 2x2, 1 = 4x4, 2 = 8x8 pixels.",
           &QuorvelSettings::low_diff_range),
    Slider(kLowDiffThreshold, "Flatness threshold",
           "How flat a block must be to be smoothed. It acts almost as a switch: 0 smooths "
           "nothing, 1 or 2 already give flat areas all their smoothing, higher values only "
           "soften edges more.",
           &QuorvelSettings::low_diff_threshold),
    Slider(kInterlaceLevel, "Comb strength",
           "How strong a vertical comb must be to count as interlacing.",
           &QuorvelSettings::interlace_level),
    Slider(kInterlaceCount, "Comb count",
           "How many combs, in tens, make a frame interlaced. At the default, grainy progressive "
           "footage may be judged interlaced: set interlace to auto or off for progressive "
           "footage.",
           &QuorvelSettings::interlace_count),
    Slider(kInterlaceCount2, "Even-field comb count",
           "With the two-pass check on, a frame judged interlaced counts as progressive after all "
           "when its even field alone, rebuilt without the odd rows, still shows more than this "
           "many combs, in units of 170.",
           &QuorvelSettings::interlace_count2),
    Box(kSkinProtect, "Protect skin tones",
        "Leave skin tones unsmoothed. Neutral mid-grey (luma 1400..3000, limited 8-bit Y "
        "91..176) counts as skin too, so mono and grey areas are not smoothed there: turn "
        "it off for such footage.",
        &QuorvelSettings::skin_protect),
    Box(kBlurMode2, "Weighted smoothing",
        "Weighted smoothing instead of the threshold average. It lightens thin dark lines "
        "and darkens the pixels beside them: turn it off for line art and cartoons (the "
        "threshold average leaves pixels of strength 4093 and up alone, the strength "
        "view's whitest).",
        &QuorvelSettings::blur_mode2),
    Box(kBlur5x5, "5x5 neighbourhood",
        "Compare each pixel with the pixels two steps away as well, a 5x5 neighbourhood "
        "instead of 3x3: flat areas come out smoother.",
        &QuorvelSettings::blur5x5),
    Box(kShowStrength, "Show strength map",
        "Output the strength map instead of the picture: the whiter, the more a pixel is "
        "smoothed.",
        &QuorvelSettings::show_strength),
    {{"interlace", "Interlace", QUORVEL_CHOICE, 0, 2, kCheckRanges[kInterlace].defaultValue,
      "Detect interlaced frames and smooth them field by field. Auto: as the source says, "
      "off for frames marked progressive; on: every frame is checked; off: every frame is "
      "smoothed as one picture.",
      kInterlaceChoices},
     &QuorvelSettings::interlace},
    Box(kInterlaceTwoPass, "Two-pass interlace check",
        "Confirm the interlace judgement on the even field.", &QuorvelSettings::interlace_two_pass),
    Box(kShowInterlace, "Show comb map",
        "Output the comb map instead of the picture, red where the frame is judged "
        "interlaced; only in preview and with interlace on.",
        &QuorvelSettings::show_interlace),
    {{"preview", "Preview", QUORVEL_CHECK, 0, 1, 0,
      "The output is a preview, not being saved: the comb map is shown only then.", nullptr},
     &QuorvelSettings::preview},
    {{"threads", "Threads", QUORVEL_SLIDER, 0, 1024, 0,
      "Threads to filter on, 0 = one per core; counts above 64 (and 0 on more cores) run on "
      "64. The output is the same for every count.",
      nullptr},
     &QuorvelSettings::threads},
    {{"cpu", "Instruction set", QUORVEL_CHOICE, QUORVEL_CPU_AUTO, QUORVEL_CPU_AVX512,
      QUORVEL_CPU_AUTO,
      "The processor instructions the filter uses: auto, the best the processor has; a "
      "level it lacks runs the best it has. The output is the same for every level.",
      kCpuChoices},
     &QuorvelSettings::cpu},
};

const SettingEntry* FindSetting(const char* name) {
  // strcmp must not get a null; answering null here lets the setter and getter pass their name on
  // unchecked.
  if (!name) return nullptr;
  for (const SettingEntry& e : kSettingEntries)
    if (std::strcmp(e.info.name, name) == 0) return &e;
  return nullptr;
}

// Takes a reference, so callers test their pointer first. It checks each value alone, not
// combinations.
bool SettingsValid(const QuorvelSettings& s) {
  for (const SettingEntry& e : kSettingEntries) {
    const int v = s.*e.field;
    // Both ends are allowed: threads=1024 passes and is capped later by ApplySettings, while 1025
    // fails.
    if (v < e.info.minimum || v > e.info.maximum) return false;
  }
  // A struct that was never zeroed is likely to be caught here; quorvel_default_settings leaves
  // these words zero.
  for (int r : s.reserved)
    if (r != 0) return false;
  return true;
}

}  // namespace quorvel

extern "C" {

int quorvel_setting_count(void) {
  return quorvel::kSettingCount;
}

const QuorvelSettingInfo* quorvel_setting_info(int index) {
  // With 16 settings the valid indexes are 0 to 15; -1 and 16 give null, so a host may also loop
  // until null.
  if (index < 0 || index >= quorvel::kSettingCount) return nullptr;
  // Points into the constant table: the caller must not free it, and it stays valid while the
  // library is loaded.
  return &quorvel::kSettingEntries[index].info;
}

int quorvel_settings_set(QuorvelSettings* s, const char* name, int value) {
  const quorvel::SettingEntry* e = quorvel::FindSetting(name);
  // The null tests come before the range tests, which read through e. On failure the struct is
  // left as it was.
  if (!s || !e || value < e->info.minimum || value > e->info.maximum) return QUORVEL_EINVAL;
  s->*e->field = value;
  return QUORVEL_OK;
}

int quorvel_settings_get(const QuorvelSettings* s, const char* name, int* value) {
  const quorvel::SettingEntry* e = quorvel::FindSetting(name);
  // The stored value is not range-checked, so a field written directly may come back out of range.
  // On failure *value is not written.
  if (!s || !e || !value) return QUORVEL_EINVAL;
  *value = s->*e->field;
  return QUORVEL_OK;
}

}  // extern "C"
