// SPDX-License-Identifier: BSD-2-Clause
// The settings' descriptor and the presets through the public header: what
// every host builds its controls from, against the struct, the defaults and
// the module's own table.
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/filter_table.h"

using namespace quorvel;

namespace {

// Checks the settings' descriptor, access to settings by name, and the presets against tables
// written out by hand. kExpected ties each name to a member pointer, so a test can change a
// setting through the library by name and read the field directly, or the reverse. Differing turns
// two settings structs into the set of names that differ, which proves in one comparison that the
// intended fields changed and no others did.
QuorvelSettings Defaults() {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  return s;
}

bool Same(const QuorvelSettings& a, const QuorvelSettings& b) {
  // Compares the whole struct, so the reserved words count as well as the named fields.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every setting as the header documents it, in the order of QuorvelSettings.
struct Expected {
  const char* name;
  // A member pointer, so loops over the table can reach the field as s.*e.field.
  int QuorvelSettings::*field;
  int kind, minimum, maximum, defaultValue;
};

// The position of an entry is also its index in the descriptor, and tests rely on that, so a new
// setting has to be added here at its own place and not at the end. The defaults are literals on
// purpose: the descriptor and quorvel_default_settings are both checked against them.
constexpr Expected kExpected[] = {
    {"blur-threshold", &QuorvelSettings::blur_threshold, QUORVEL_SLIDER, 0, 100, 50},
    {"low-diff-range", &QuorvelSettings::low_diff_range, QUORVEL_SLIDER, 0, 2, 0},
    {"low-diff-threshold", &QuorvelSettings::low_diff_threshold, QUORVEL_SLIDER, 0, 100, 50},
    {"interlace-level", &QuorvelSettings::interlace_level, QUORVEL_SLIDER, 0, 100, 50},
    {"interlace-count", &QuorvelSettings::interlace_count, QUORVEL_SLIDER, 0, 100, 50},
    {"interlace-count2", &QuorvelSettings::interlace_count2, QUORVEL_SLIDER, 0, 100, 50},
    {"skin-protect", &QuorvelSettings::skin_protect, QUORVEL_CHECK, 0, 1, 1},
    {"blur-mode2", &QuorvelSettings::blur_mode2, QUORVEL_CHECK, 0, 1, 1},
    {"blur5x5", &QuorvelSettings::blur5x5, QUORVEL_CHECK, 0, 1, 1},
    {"show-strength", &QuorvelSettings::show_strength, QUORVEL_CHECK, 0, 1, 0},
    {"interlace", &QuorvelSettings::interlace, QUORVEL_CHOICE, QUORVEL_INTERLACE_OFF,
     QUORVEL_INTERLACE_AUTO, QUORVEL_INTERLACE_ON},
    {"interlace-two-pass", &QuorvelSettings::interlace_two_pass, QUORVEL_CHECK, 0, 1, 1},
    {"show-interlace", &QuorvelSettings::show_interlace, QUORVEL_CHECK, 0, 1, 0},
    {"preview", &QuorvelSettings::preview, QUORVEL_CHECK, 0, 1, 0},
    {"threads", &QuorvelSettings::threads, QUORVEL_SLIDER, 0, 1024, 0},
    {"cpu", &QuorvelSettings::cpu, QUORVEL_CHOICE, QUORVEL_CPU_AUTO, QUORVEL_CPU_AVX512,
     QUORVEL_CPU_AUTO},
};
constexpr int kCount = sizeof kExpected / sizeof kExpected[0];

// The fields of `a` and `b` that differ, by setting name.
std::set<std::string> Differing(const QuorvelSettings& a, const QuorvelSettings& b) {
  std::set<std::string> names;
  for (const Expected& e : kExpected)
    if (a.*e.field != b.*e.field) names.insert(e.name);
  // The reserved words are reported under one name that no setting has, so a stray write there
  // makes the set differ from any expected one.
  if (std::memcmp(a.reserved, b.reserved, sizeof a.reserved) != 0) names.insert("reserved");
  return names;
}

// ---- The descriptor -----------------------------------------------------------

TEST(Descriptor, EverySettingInStructOrderWithItsRangeAndDefault) {
  // Fatal, because the loop below assumes that every index up to kCount exists.
  ASSERT_EQ(quorvel_setting_count(), kCount);
  EXPECT_EQ(quorvel_setting_info(-1), nullptr);
  EXPECT_EQ(quorvel_setting_info(kCount), nullptr);
  EXPECT_EQ(quorvel_setting_info(INT_MIN), nullptr);
  const QuorvelSettings defaults = Defaults();
  for (int i = 0; i < kCount; ++i) {
    const Expected& e = kExpected[i];
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    ASSERT_NE(info, nullptr) << i;
    // Checked before the name goes to the trace and to string comparison, which need a real
    // string.
    ASSERT_NE(info->name, nullptr) << i;
    SCOPED_TRACE(info->name);
    EXPECT_STREQ(info->name, e.name);
    EXPECT_EQ(info->kind, e.kind);
    EXPECT_EQ(info->minimum, e.minimum);
    EXPECT_EQ(info->maximum, e.maximum);
    EXPECT_EQ(info->default_value, e.defaultValue);
    EXPECT_EQ(info->default_value, defaults.*e.field);
    // The setting at index i is the field at position i: setting it by name
    // changes that field alone.
    QuorvelSettings s = defaults;
    // Picks an end of the range that is not the default, so the set is a real change:
    // skin-protect, default 1 with maximum 1, goes to 0, and threads, default 0, goes to 1024.
    const int other = info->default_value == info->maximum ? info->minimum : info->maximum;
    ASSERT_EQ(quorvel_settings_set(&s, info->name, other), QUORVEL_OK);
    // Equality with a set of one name fails both when the field did not change and when another
    // one did.
    EXPECT_EQ(Differing(s, defaults), std::set<std::string>{e.name});
  }
}

TEST(Descriptor, TextsAndChoicesHostsCanShow) {
  // Filled across all settings; an insert whose second is false means the text was used before.
  std::set<std::string> names, labels;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    SCOPED_TRACE(info.name);
    // Property names as GStreamer and MLT take them: a lower-case letter,
    // then lower-case letters, digits and dashes.
    ASSERT_TRUE(info.name[0] >= 'a' && info.name[0] <= 'z');
    for (const char* c = info.name; *c; ++c)
      EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-') << *c;
    EXPECT_TRUE(names.insert(info.name).second) << "name repeated";
    ASSERT_NE(info.label, nullptr);
    ASSERT_NE(info.description, nullptr);
    EXPECT_GT(std::strlen(info.label), 0u);
    EXPECT_GT(std::strlen(info.description), 0u);
    EXPECT_TRUE(labels.insert(info.label).second) << "label repeated";
    if (info.kind == QUORVEL_CHECK) {
      EXPECT_EQ(info.minimum, 0);
      EXPECT_EQ(info.maximum, 1);
    }
    if (info.kind != QUORVEL_CHOICE) {
      EXPECT_EQ(info.choices, nullptr);
      continue;
    }
    ASSERT_NE(info.choices, nullptr);
    std::set<std::string> choices;
    // The choices array has one text for each value and starts at the minimum, so value v is found
    // at v - minimum.
    for (int v = info.minimum; v <= info.maximum; ++v) {
      ASSERT_NE(info.choices[v - info.minimum], nullptr) << v;
      EXPECT_GT(std::strlen(info.choices[v - info.minimum]), 0u) << v;
      EXPECT_TRUE(choices.insert(info.choices[v - info.minimum]).second) << "choice repeated";
    }
  }
  // The choices name the header's values.
  struct Choice {
    int setting, value;
    const char* name;
  };
  // 10 and 15 are the positions of interlace and cpu in kExpected.
  for (const Choice& c :
       {Choice{10, QUORVEL_INTERLACE_OFF, "off"}, Choice{10, QUORVEL_INTERLACE_ON, "on"},
        Choice{10, QUORVEL_INTERLACE_AUTO, "auto"}, Choice{15, QUORVEL_CPU_AUTO, "auto"},
        Choice{15, QUORVEL_CPU_SCALAR, "scalar"}, Choice{15, QUORVEL_CPU_SSE2, "sse2"},
        Choice{15, QUORVEL_CPU_AVX2, "avx2"}, Choice{15, QUORVEL_CPU_AVX512, "avx512"}}) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(c.setting);
    EXPECT_STREQ(info.choices[c.value - info.minimum], c.name) << info.name;
  }
}

// The module's table is the descriptor's first thirteen: the six sliders,
// then the seven check boxes, with the same ranges and defaults; only the
// interlace check box (0..1) is a choice in the library, which adds auto.
TEST(Descriptor, FirstThirteenAreTheModulesTable) {
  const FilterTable& t = *GetFilterTable();
  ASSERT_EQ(t.trackCount, kTrackCount);
  ASSERT_EQ(t.checkCount, kCheckCount);
  ASSERT_GE(quorvel_setting_count(), t.trackCount + t.checkCount);
  for (int i = 0; i < t.trackCount; ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    SCOPED_TRACE(info.name);
    EXPECT_EQ(info.kind, QUORVEL_SLIDER);
    EXPECT_EQ(info.minimum, t.trackMinimums[i]);
    EXPECT_EQ(info.maximum, t.trackMaximums[i]);
    EXPECT_EQ(info.default_value, t.trackDefaults[i]);
  }
  for (int i = 0; i < t.checkCount; ++i) {
    // The module keeps sliders and check boxes in separate arrays while the descriptor has one
    // list, so the check boxes start after the sliders. With six sliders, i = 4 is setting 10,
    // interlace.
    const QuorvelSettingInfo& info = *quorvel_setting_info(t.trackCount + i);
    SCOPED_TRACE(info.name);
    EXPECT_EQ(info.default_value, t.checkDefaults[i]);
    EXPECT_EQ(info.minimum, 0);
    if (i == kInterlace) {
      EXPECT_EQ(info.kind, QUORVEL_CHOICE);
      EXPECT_EQ(info.maximum, QUORVEL_INTERLACE_AUTO);
      // The minimum is 0, so the module's default can index the choices directly.
      EXPECT_STREQ(info.choices[t.checkDefaults[i]], "on") << "the module's on is the choice on";
    } else {
      EXPECT_EQ(info.kind, QUORVEL_CHECK);
      EXPECT_EQ(info.maximum, 1);
    }
  }
}

// ---- Settings by name ----------------------------------------------------------

TEST(SettingsByName, EveryEndTakenAndOneBeyondRefused) {
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    for (int value : {e.minimum, e.maximum}) {
      QuorvelSettings s = Defaults();
      // Starts the field at the opposite end, so a set that did nothing would be seen: for
      // blur-threshold, 0 is set over 100 and 100 over 0.
      s.*e.field = value == e.minimum ? e.maximum : e.minimum;
      ASSERT_EQ(quorvel_settings_set(&s, e.name, value), QUORVEL_OK) << value;
      EXPECT_EQ(s.*e.field, value);
      // Outside every range in the table, so a get that wrote nothing cannot pass for a right
      // answer.
      int got = INT_MIN;
      ASSERT_EQ(quorvel_settings_get(&s, e.name, &got), QUORVEL_OK);
      EXPECT_EQ(got, value);
    }
    // Values out of range are refused, not clamped: low-diff-range, 0 to 2, is tried at -1 and 3
    // as well as at the extremes of int.
    for (int value : {e.minimum - 1, e.maximum + 1, INT_MIN, INT_MAX}) {
      QuorvelSettings s = Defaults();
      const QuorvelSettings before = s;
      EXPECT_EQ(quorvel_settings_set(&s, e.name, value), QUORVEL_EINVAL) << value;
      EXPECT_TRUE(Same(s, before)) << value;
    }
  }
}

TEST(SettingsByName, UnknownNamesAndNullsAreRefusedAndTouchNothing) {
  // Near misses of a real name: the struct's underscore spelling, other case, a trailing space, a
  // prefix and a longer word. Only an exact match of the full name counts, and a choice's text
  // such as off is not a setting.
  for (const char* name : {"", "blur_threshold", "Blur-threshold", "blur-threshold ", "blur",
                           "blur-threshold2", "reserved", "Blur threshold", "off"}) {
    SCOPED_TRACE(name);
    QuorvelSettings s = Defaults();
    const QuorvelSettings before = s;
    EXPECT_EQ(quorvel_settings_set(&s, name, 1), QUORVEL_EINVAL);
    EXPECT_TRUE(Same(s, before));
    // A marker that shows whether a refused get wrote to its output.
    int value = 12345;
    EXPECT_EQ(quorvel_settings_get(&s, name, &value), QUORVEL_EINVAL);
    EXPECT_EQ(value, 12345);
  }
  QuorvelSettings s = Defaults();
  const QuorvelSettings before = s;
  int value = 12345;
  EXPECT_EQ(quorvel_settings_set(nullptr, "blur-threshold", 1), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_settings_set(&s, nullptr, 1), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_settings_get(nullptr, "blur-threshold", &value), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_settings_get(&s, nullptr, &value), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_settings_get(&s, "blur-threshold", nullptr), QUORVEL_EINVAL);
  // One check after all the null calls is enough, since a write by any of them would remain.
  EXPECT_TRUE(Same(s, before));
  EXPECT_EQ(value, 12345);
}

// ---- Presets -------------------------------------------------------------------

struct PresetSetting {
  const char* name;
  int value;
};
struct ExpectedPreset {
  const char* name;
  std::vector<PresetSetting> settings;
};

// In the library's preset order, since the tests look presets up by index as well as by name. Each
// entry lists everything its preset sets; a setting left out here is asserted to stay unchanged.
const ExpectedPreset kPresets[] = {
    {"photo", {{"blur-threshold", 75}}},
    {"line-art", {{"blur-mode2", 0}, {"skin-protect", 0}}},
    {"grey", {{"skin-protect", 0}}},
    {"progressive", {{"interlace", QUORVEL_INTERLACE_OFF}}},
};

// Settings with every field off its default, in range.
QuorvelSettings EveryFieldChanged() {
  QuorvelSettings s = Defaults();
  // A default below the maximum can go up by one and stay in range, as 50 becomes 51; one at the
  // maximum, such as skin-protect at 1, drops to the minimum.
  for (const Expected& e : kExpected)
    s.*e.field = e.defaultValue == e.maximum ? e.minimum : e.defaultValue + 1;
  return s;
}

const Expected& ByName(const char* name) {
  for (const Expected& e : kExpected)
    if (std::strcmp(e.name, name) == 0) return e;
  ADD_FAILURE() << "no setting " << name;
  // The function returns a reference, so it needs some entry even after a miss; the failure
  // recorded above still fails the test.
  return kExpected[0];
}

TEST(Presets, NamesInOrderAndDescriptionsSayWhatTheySet) {
  constexpr int n = sizeof kPresets / sizeof kPresets[0];
  ASSERT_EQ(quorvel_preset_count(), n);
  EXPECT_EQ(quorvel_preset_info(-1), nullptr);
  EXPECT_EQ(quorvel_preset_info(n), nullptr);
  for (int i = 0; i < n; ++i) {
    const QuorvelPresetInfo* info = quorvel_preset_info(i);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, kPresets[i].name);
    ASSERT_NE(info->description, nullptr);
    const std::string description = info->description;
    for (const PresetSetting& p : kPresets[i].settings) {
      // ByName returns a reference into kExpected, so subtracting the start of the array gives the
      // setting's index in the descriptor.
      const QuorvelSettingInfo& setting =
          *quorvel_setting_info(static_cast<int>(&ByName(p.name) - kExpected));
      // Choices are written as their text and other settings as numbers, so the description must
      // hold blur-threshold=75 for photo and interlace=off for progressive.
      const std::string value = setting.kind == QUORVEL_CHOICE
                                    ? setting.choices[p.value - setting.minimum]
                                    : std::to_string(p.value);
      EXPECT_NE(description.find(std::string(p.name) + "=" + value), std::string::npos)
          << info->name << ": " << description;
    }
  }
}

// A preset sets its own settings and leaves every other as it was, from the
// defaults and from settings where every field was changed.
TEST(Presets, EachSetsItsOwnSettingsAlone) {
  for (const ExpectedPreset& preset : kPresets) {
    SCOPED_TRACE(preset.name);
    for (QuorvelSettings base : {Defaults(), EveryFieldChanged()}) {
      std::set<std::string> own;
      // Copied before the loop adjusts base. That is harmless, because the loop only adjusts the
      // preset's own fields, and expected gets the preset's value for those.
      QuorvelSettings expected = base;
      for (const PresetSetting& p : preset.settings) {
        // With every field changed, skin-protect is already 0, the value grey sets. The line below
        // then moves it to 1 in base, so that grey has something to change and the name turns up
        // in Differing.
        const Expected& e = ByName(p.name);
        // The preset's settings start elsewhere, so that applying shows.
        if (base.*e.field == p.value) base.*e.field = p.value == e.maximum ? e.minimum : e.maximum;
        expected.*e.field = p.value;
        own.insert(p.name);
      }
      QuorvelSettings s = base;
      ASSERT_EQ(quorvel_apply_preset(&s, preset.name), QUORVEL_OK);
      EXPECT_TRUE(Same(s, expected));
      EXPECT_EQ(Differing(s, base), own);
    }
  }
}

TEST(Presets, UnknownNamesAndNullsAreRefusedAndTouchNothing) {
  for (const char* name : {"", "Photo", "photo ", "line_art", "lineart", "blur-threshold"}) {
    // Starting off the defaults means that a failed call which reset the settings would be
    // noticed.
    QuorvelSettings s = EveryFieldChanged();
    const QuorvelSettings before = s;
    EXPECT_EQ(quorvel_apply_preset(&s, name), QUORVEL_EINVAL) << name;
    EXPECT_TRUE(Same(s, before)) << name;
  }
  QuorvelSettings s = EveryFieldChanged();
  const QuorvelSettings before = s;
  EXPECT_EQ(quorvel_apply_preset(&s, nullptr), QUORVEL_EINVAL);
  EXPECT_TRUE(Same(s, before));
  EXPECT_EQ(quorvel_apply_preset(nullptr, "photo"), QUORVEL_EINVAL);
}

// Presets and single settings apply in the order given: each changes what
// it names on top of what came before.
TEST(Presets, AppliedInOrderTheyAccumulate) {
  struct Step {
    const char* preset;  // or a single setting:
    const char* setting;
    // Read only when setting is given; each step has either a preset or a setting, and the other
    // is null.
    int value;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<PresetSetting> expected;  // against the defaults
  };
  // The photo pairs show that order decides: 75 then 30 ends at 30, and 30 then 75 ends at 75. In
  // the last case skin-protect is turned back to its default of 1, so only blur-mode2 remains
  // different.
  const Case cases[] = {
      {{{"grey", nullptr, 0}, {"line-art", nullptr, 0}}, {{"skin-protect", 0}, {"blur-mode2", 0}}},
      {{{"photo", nullptr, 0}, {"progressive", nullptr, 0}, {"grey", nullptr, 0}},
       {{"blur-threshold", 75}, {"interlace", QUORVEL_INTERLACE_OFF}, {"skin-protect", 0}}},
      {{{"photo", nullptr, 0}, {nullptr, "blur-threshold", 30}}, {{"blur-threshold", 30}}},
      {{{nullptr, "blur-threshold", 30}, {"photo", nullptr, 0}}, {{"blur-threshold", 75}}},
      {{{"line-art", nullptr, 0}, {nullptr, "skin-protect", 1}}, {{"blur-mode2", 0}}},
  };
  for (const Case& c : cases) {
    QuorvelSettings s = Defaults();
    // Collects the steps taken so far, so a failure message shows the sequence that led to it.
    std::string trace;
    for (const Step& step : c.steps) {
      if (step.preset) {
        trace += std::string(step.preset) + " ";
        ASSERT_EQ(quorvel_apply_preset(&s, step.preset), QUORVEL_OK) << trace;
      } else {
        trace += std::string(step.setting) + "=" + std::to_string(step.value) + " ";
        ASSERT_EQ(quorvel_settings_set(&s, step.setting, step.value), QUORVEL_OK) << trace;
      }
    }
    QuorvelSettings expected = Defaults();
    // Only the differences from the defaults are listed, so any other field a step touched makes
    // the comparison fail.
    for (const PresetSetting& p : c.expected) expected.*ByName(p.name).field = p.value;
    EXPECT_TRUE(Same(s, expected)) << trace;
  }
}

}  // namespace
