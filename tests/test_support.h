// SPDX-License-Identifier: BSD-2-Clause
// Shared fixtures: frames built from rows of values and a host run for one frame.
#pragma once

#include <string_view>
#include <vector>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "random.h"

using namespace quorvel;

namespace qvtest {

using devhost::Image;
using devhost::Settings;

// The defaults with the given "--name=value" options applied.
inline Settings WithOptions(std::string_view options) {
  Settings s = devhost::DefaultSettings();
  devhost::ApplySettingOptions(s, options);
  return s;
}

// An image whose luma is given row by row; chroma is neutral.
inline Image LumaImage(const std::vector<std::vector<int16_t>>& rows) {
  Image image(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c) image.at(r, c).y = rows[r][c];
  return image;
}

// One frame through a freshly started host.
inline Image RunOnce(const Image& input, const Settings& settings, int32_t isSaving = 1,
                     int32_t stride = 0) {
  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(isSaving);
  host.Start();
  return host.RunFrame(input, stride);
}

// Luma of every pixel, row by row.
inline std::vector<std::vector<int16_t>> LumaOf(const Image& image) {
  std::vector<std::vector<int16_t>> rows(image.height, std::vector<int16_t>(image.width));
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c) rows[r][c] = image.at(r, c).y;
  return rows;
}

// A deterministic pseudo-random image: luma in [lo, hi], chroma in +-range.
inline Image NoiseImage(int32_t w, int32_t h, uint32_t seed, int lo = 0, int hi = 4095,
                        int chroma = 600) {
  Image image(w, h);
  Random random(seed);
  for (YcPixel& p : image.pixels) {
    p.y = static_cast<int16_t>(random.In(lo, hi));
    p.cb = static_cast<int16_t>(random.In(-chroma, chroma));
    p.cr = static_cast<int16_t>(random.In(-chroma, chroma));
  }
  return image;
}

}  // namespace qvtest
