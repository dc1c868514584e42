// Shared fixtures: frames built from rows of values and a host run for one frame.
#pragma once

#include <string_view>
#include <vector>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"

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
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (YcPixel& p : image.pixels) {
    p.y = static_cast<int16_t>(lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)));
    p.cb = static_cast<int16_t>(static_cast<int>(next() % (2 * chroma + 1)) - chroma);
    p.cr = static_cast<int16_t>(static_cast<int>(next() % (2 * chroma + 1)) - chroma);
  }
  return image;
}

}  // namespace qvtest
