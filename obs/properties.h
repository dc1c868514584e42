// SPDX-License-Identifier: BSD-2-Clause
// The filter's properties, built from the library's settings descriptor:
// a slider, check box or list per setting, with the library's labels and
// tooltips, the presets as a list, and the settings read back from OBS's
// data.
#pragma once

#include <obs-module.h>
#include <quorvel/quorvel.h>

#include <string>

namespace quorvel_obs {

// The default thread count: the fewest threads that filter a 1920 x 1080
// frame in well under half of a 60 fps frame's time on a desktop processor,
// leaving the other cores to the encoder OBS runs beside the filter
// (bench/frame_threads_bench.cpp).
constexpr int kDefaultThreads = 4;

// The text of `key` in the loaded locale, else its English text.
std::string Text(const std::string& key);

void SetDefaults(obs_data_t* data);
obs_properties_t* MakeProperties();

// The settings `data` holds. A value outside its setting's range (a scene
// collection edited by hand, a script) leaves that setting at its default;
// such settings are named in *refused, "" when there are none.
QuorvelSettings SettingsFromData(obs_data_t* data, std::string* refused);

// Writes `settings` into `data`, check boxes as booleans.
void SettingsToData(const QuorvelSettings& settings, obs_data_t* data);

}  // namespace quorvel_obs
