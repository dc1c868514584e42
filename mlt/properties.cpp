#include "mlt/properties.h"

#include <framework/mlt.h>

#include <cstring>
#include <string>

namespace quorvel_mlt {

namespace {

int PropertyValue(mlt_properties properties, const QuorvelSettingInfo& info, mlt_position position,
                  mlt_position length) {
  if (info.kind == QUORVEL_CHOICE) {
    const char* text = mlt_properties_get(properties, info.name);
    for (int v = info.minimum; text && v <= info.maximum; ++v) {
      if (std::strcmp(text, info.choices[v - info.minimum]) == 0) return v;
    }
  }
  return mlt_properties_anim_get_int(properties, info.name, position, length);
}

}  // namespace

void SetDefaults(mlt_properties properties) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    mlt_properties_set_int(properties, info->name, info->default_value);
  }
}

bool SettingsAt(mlt_properties properties, mlt_position position, mlt_position length,
                mlt_service service, QuorvelSettings* settings) {
  quorvel_default_settings(settings);
  bool ok = true;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    if (!mlt_properties_get(properties, info.name)) continue;
    const int v = PropertyValue(properties, info, position, length);
    if (quorvel_settings_set(settings, info.name, v) != QUORVEL_OK) {
      std::string names;
      for (int c = 0; info.choices && c <= info.maximum - info.minimum; ++c) {
        names += (c ? ", " : " (") + std::string(info.choices[c]);
      }
      if (!names.empty()) names += ")";
      mlt_log_error(service, "%s=%d is outside %d..%d%s; frame left unfiltered\n", info.name, v,
                    info.minimum, info.maximum, names.c_str());
      ok = false;
    }
  }
  return ok;
}

bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const char* name = quorvel_setting_info(i)->name;
    int x = 0, y = 0;
    quorvel_settings_get(&a, name, &x);
    quorvel_settings_get(&b, name, &y);
    if (x != y) return false;
  }
  return true;
}

}  // namespace quorvel_mlt
