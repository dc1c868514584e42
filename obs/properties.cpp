// SPDX-License-Identifier: BSD-2-Clause
#include "obs/properties.h"

#include <cstring>

#include "obs/texts.h"

namespace quorvel_obs {

namespace {

// The value of `info`'s setting that the filter starts with.
int DefaultOf(const QuorvelSettingInfo& info) {
  // threads is the one setting whose default is not the library's, so SetDefaults and
  // SettingsFromData must both take defaults from here.
  return std::strcmp(info.name, "threads") == 0 ? kDefaultThreads : info.default_value;
}

// Choosing a preset sets its settings in the dialog and returns the list to
// its first line: the preset is an action, not a state, so that settings
// changed afterwards are kept when the dialog is opened again.
bool PresetChosen(void*, obs_properties_t*, obs_property_t*, obs_data_t* data) {
  const char* name = obs_data_get_string(data, kPresetProperty);
  // An empty value is the list's first line, or the reset below, and applies nothing.
  if (!name || !*name) return false;
  // Starts from the settings in the dialog, so that those the preset does not set are written back
  // as they were (one out of range at its default).
  QuorvelSettings s = SettingsFromData(data, nullptr);
  const bool known = quorvel_apply_preset(&s, name) == QUORVEL_OK;
  if (known) SettingsToData(s, data);
  // Reset even for an unknown name, which changes no setting. Returning true makes OBS refresh the
  // dialog with the new values.
  obs_data_set_string(data, kPresetProperty, "");
  return known;
}

}  // namespace

std::string Text(const std::string& key) {
  const char* text = nullptr;
  if (obs_module_get_string(key.c_str(), &text) && text) return text;
  return EnglishText(key);
}

void SetDefaults(obs_data_t* data) {
  obs_data_set_default_string(data, kPresetProperty, "");
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    // Stored by type, because SettingsFromData reads a check box with obs_data_get_bool and the
    // rest with obs_data_get_int.
    if (info.kind == QUORVEL_CHECK)
      obs_data_set_default_bool(data, info.name, DefaultOf(info) != 0);
    else
      obs_data_set_default_int(data, info.name, DefaultOf(info));
  }
}

obs_properties_t* MakeProperties() {
  obs_properties_t* props = obs_properties_create();
  obs_property_t* preset =
      obs_properties_add_list(props, kPresetProperty, Text(PresetLabelKey()).c_str(),
                              OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
  // The empty value that SetDefaults and PresetChosen set, so the list rests on this line until a
  // preset is chosen.
  obs_property_list_add_string(preset, Text(PresetNoneKey()).c_str(), "");
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo& p = *quorvel_preset_info(i);
    obs_property_list_add_string(preset, Text(PresetKey(p)).c_str(), p.name);
  }
  obs_property_set_long_description(preset, Text(PresetTooltipKey()).c_str());
  obs_property_set_modified_callback2(preset, PresetChosen, nullptr);

  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    const std::string label = Text(LabelKey(info));
    obs_property_t* p = nullptr;
    if (info.kind == QUORVEL_CHECK) {
      p = obs_properties_add_bool(props, info.name, label.c_str());
    } else if (info.kind == QUORVEL_CHOICE) {
      p = obs_properties_add_list(props, info.name, label.c_str(), OBS_COMBO_TYPE_LIST,
                                  OBS_COMBO_FORMAT_INT);
      // Each item carries the setting's own number, both ends included: a range of 0 to 2 gives
      // three items.
      for (int v = info.minimum; v <= info.maximum; ++v)
        obs_property_list_add_int(p, Text(ChoiceKey(info, v)).c_str(), v);
    } else if (std::strcmp(info.name, "threads") == 0) {
      // A count to type, not to drag across a thousand.
      p = obs_properties_add_int(props, info.name, label.c_str(), info.minimum, info.maximum, 1);
    } else {
      p = obs_properties_add_int_slider(props, info.name, label.c_str(), info.minimum, info.maximum,
                                        1);
    }
    obs_property_set_long_description(p, Text(TooltipKey(info)).c_str());
  }
  return props;
}

QuorvelSettings SettingsFromData(obs_data_t* data, std::string* refused) {
  QuorvelSettings s;
  // Fills the whole struct first; the loop then overwrites it setting by setting.
  quorvel_default_settings(&s);
  if (refused) refused->clear();
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    // Kept as long long until the range is checked: 4294967297 cut to a 32-bit int would become 1
    // and could pass.
    const long long v = info.kind == QUORVEL_CHECK ? (obs_data_get_bool(data, info.name) ? 1 : 0)
                                                   : obs_data_get_int(data, info.name);
    const bool inRange = v >= info.minimum && v <= info.maximum;
    // A refused value is replaced by DefaultOf, not clamped to the nearest limit: with a range of
    // 0 to 100, 101 gives the default, not 100, and is reported as name=101 (0..100).
    quorvel_settings_set(&s, info.name, inRange ? static_cast<int>(v) : DefaultOf(info));
    if (!inRange && refused) {
      *refused += (refused->empty() ? "" : ", ") + std::string(info.name) + "=" +
                  std::to_string(v) + " (" + std::to_string(info.minimum) + ".." +
                  std::to_string(info.maximum) + ")";
    }
  }
  return s;
}

// Walks the same descriptor as SettingsFromData, so what one writes the other reads under the same
// name and type.
void SettingsToData(const QuorvelSettings& settings, obs_data_t* data) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    int v = 0;
    quorvel_settings_get(&settings, info.name, &v);
    if (info.kind == QUORVEL_CHECK)
      obs_data_set_bool(data, info.name, v != 0);
    else
      obs_data_set_int(data, info.name, v);
  }
}

}  // namespace quorvel_obs
