// SPDX-License-Identifier: BSD-2-Clause
#include "mlt/properties.h"

#include <framework/mlt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quorvel_mlt {

namespace {

// A whole number: an optional sign, digits, and optionally a point followed
// by zeros only. Anything else is refused rather than read as MLT reads a
// number (which turns "abc" into 0 and "50.9" into 50).
bool WholeNumber(const std::string& text, int* value) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Digits are counted from after the sign, so an empty text, a lone "-" and ".0" all fail the
  // test below.
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  const size_t end = i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] == '0') ++i;
  }
  if (i != text.size()) return false;
  errno = 0;
  // Only the part before the point is converted: "50.000" has its end at 2 and reads as 50, and so
  // does "50.", since the zeros may be none. errno is cleared first because strtol sets it on
  // overflow but does not reset it on success.
  const long v = std::strtol(text.substr(0, end).c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool IsKeyframeList(const char* text) {
  return std::strchr(text, '=') != nullptr;
}

// Each keyframe's value of a list "POSITION[TYPE]=VALUE;...", read as a
// plain value; false on the first that is not one.
bool KeyframeValues(const QuorvelSettingInfo& info, const char* text, std::vector<int>* values) {
  const std::string list(text);
  size_t start = 0;
  // The last item sets start to size + 1, which ends the loop: "0=20;50=80" has 10 characters, its
  // items start at 0 and 5, and start then becomes 11. A closing ";" yields one empty item, which
  // is skipped.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    // What stands before the first "=" is not checked here: "0|=20" is cut at index 2 and only
    // "20" goes to ReadValue.
    const size_t equals = item.find('=');
    int v = 0;
    if (equals == std::string::npos || !ReadValue(info, item.c_str() + equals + 1, &v)) {
      return false;
    }
    values->push_back(v);
  }
  return !values->empty();
}

std::string Range(const QuorvelSettingInfo& info) {
  std::string range = std::to_string(info.minimum) + ".." + std::to_string(info.maximum);
  if (info.choices) {
    range += " (";
    // Names are indexed from the minimum, so choices[0] belongs to info.minimum, as in ReadValue.
    for (int c = 0; c <= info.maximum - info.minimum; ++c) {
      range += (c ? ", " : "") + std::string(info.choices[c]);
    }
    range += ")";
  } else if (info.kind == QUORVEL_CHECK) {
    range += " (or true, false, yes, no)";
  }
  return range;
}

}  // namespace

bool ReadValue(const QuorvelSettingInfo& info, const char* text, int* value) {
  if (!text) return false;
  if (info.kind == QUORVEL_CHOICE) {
    for (int v = info.minimum; v <= info.maximum; ++v) {
      if (std::strcmp(text, info.choices[v - info.minimum]) == 0) {
        *value = v;
        return true;
      }
    }
  }
  if (info.kind == QUORVEL_CHECK) {
    for (const char* word : {"true", "yes"}) {
      if (std::strcmp(text, word) == 0) {
        *value = 1;
        return true;
      }
    }
    for (const char* word : {"false", "no"}) {
      if (std::strcmp(text, word) == 0) {
        *value = 0;
        return true;
      }
    }
  }
  // Choices and check boxes fall through to here too, which lets the numbers SetDefaults stores be
  // read back. The range is not checked; SettingsAt leaves that to quorvel_settings_set.
  return WholeNumber(text, value);
}

void SetDefaults(mlt_properties properties) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    mlt_properties_set_int(properties, info->name, info->default_value);
  }
}

bool SettingsAt(mlt_properties properties, mlt_position position, mlt_position length,
                QuorvelSettings* settings, std::vector<Refusal>* refused) {
  quorvel_default_settings(settings);
  // A refusal does not end the loop, so one call collects the refusals of all properties. On
  // false, settings may be partly filled and GetImage does not use it.
  bool ok = true;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo& info = *quorvel_setting_info(i);
    const char* text = mlt_properties_get(properties, info.name);
    if (!text) continue;
    const std::string shown = std::string(info.name) + "=" + text;
    int v = 0;
    bool in_range = true;
    if (ReadValue(info, text, &v)) {
      in_range = quorvel_settings_set(settings, info.name, v) == QUORVEL_OK;
    } else if (std::vector<int> keys; IsKeyframeList(text) && KeyframeValues(info, text, &keys)) {
      // Keyframes are tried on a copy, so one out of range refuses the property at every position,
      // not just near that keyframe, and leaves settings as it was.
      QuorvelSettings probe = *settings;
      for (int key : keys) in_range = in_range && quorvel_settings_set(&probe, info.name, key) == 0;
      v = mlt_properties_anim_get_int(properties, info.name, position, length);
      // The value between keyframes is checked as well, since a smooth curve can overshoot the
      // keyframes it joins.
      in_range = in_range && quorvel_settings_set(settings, info.name, v) == QUORVEL_OK;
    } else {
      // The message holds no frame position, so it stays the same from frame to frame and LogOnce
      // can recognise it.
      refused->push_back({info.name, text,
                          shown + " is not a whole number or keyframe list of " + Range(info) +
                              "; frames left unfiltered"});
      ok = false;
      continue;
    }
    if (!in_range) {
      refused->push_back(
          {info.name, text, shown + " is outside " + Range(info) + "; frames left unfiltered"});
      ok = false;
    }
  }
  return ok;
}

// The struct is ints alone, its reserved words zero: equal bytes are equal
// settings.
bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace quorvel_mlt
