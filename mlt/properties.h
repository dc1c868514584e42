// SPDX-License-Identifier: BSD-2-Clause
// The filter's MLT properties: one per setting of the library's descriptor,
// by the command's option names.
#ifndef QUORVEL_MLT_PROPERTIES_H
#define QUORVEL_MLT_PROPERTIES_H

#include <framework/mlt_types.h>
#include <quorvel/quorvel.h>

#include <string>
#include <vector>

namespace quorvel_mlt {

// Sets every setting's default on `properties`, as numbers.
void SetDefaults(mlt_properties properties);

// A property the settings reader would not take: its name, its text as it
// stands, and the line to log.
struct Refusal {
  std::string property;
  std::string text;
  std::string message;
};

// How a property's text is read, without MLT: a whole number ("50", also
// "-1" and "50.000" as editors write a double that holds one), a choice by
// its name ("auto"), a check box also as true/false or yes/no. Returns
// false for anything else (other words, fractions such as 50.9, an empty
// text), *value untouched.
bool ReadValue(const QuorvelSettingInfo& info, const char* text, int* value);

// The settings the properties hold at `position` of `length`, the defaults
// for properties not set. A property is read by ReadValue or, when its text
// is a keyframe list ("0|=20;50|=80", "0=20;50=80"), as MLT reads it at
// that position, after every keyframe's value has been read by ReadValue.
// A property that is not such a text, or whose value lies outside its
// setting's range, is added to `refused`, and false returned.
bool SettingsAt(mlt_properties properties, mlt_position position, mlt_position length,
                QuorvelSettings* settings, std::vector<Refusal>* refused);

// Whether two settings agree in every setting of the descriptor.
bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_PROPERTIES_H
