// SPDX-License-Identifier: BSD-2-Clause
// Test pictures for the hardening tests: a tile with every kind of region the
// strength map tells apart, and tiling it into large frames.
#pragma once

#include <cstdint>

#include "devhost/dev_host.h"

using namespace quorvel;

namespace qvhard {

using devhost::Image;

// Deterministic noise in [-amplitude, amplitude].
class Noise {
 public:
  explicit Noise(uint32_t seed) : x_(seed * 2654435761u + 1) {}
  int32_t Next(int32_t amplitude) {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return static_cast<int32_t>(x_ % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
  }

 private:
  uint32_t x_;
};

// Vertical bands, each a region the filter treats differently: dark and flat,
// mid grey with fine noise, skin tone, bright and flat, full-range noise, and
// a hard edge every few pixels; a few rows of comb in the lower part. Luma
// stays in 0..4095 except a few samples that the clamp must catch.
inline Image BandTile(int32_t width, int32_t height, uint32_t seed) {
  Image tile(width, height);
  Noise noise(seed);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      YcPixel& p = tile.at(r, c);
      const int32_t band = (c * 6) / width;
      int32_t y = 0, cb = noise.Next(20), cr = noise.Next(20);
      switch (band) {
        case 0:
          y = 180 + noise.Next(3);
          break;
        case 1:
          y = 1000 + noise.Next(6);
          break;
        case 2:
          y = 2000 + noise.Next(8), cb = -100 + noise.Next(30), cr = 300 + noise.Next(30);
          break;
        case 3:
          y = 3500 + noise.Next(2);
          break;
        case 4:
          y = 2048 + noise.Next(2047);
          break;
        default:
          y = (c / 3) % 2 ? 600 + noise.Next(4) : 1400 + noise.Next(4);
          break;
      }
      if (r > height * 3 / 4 && band == 1) y = r % 2 ? 200 : 1800;
      if ((r * 31 + c * 17) % 997 == 0) y = (r + c) % 2 ? -40 : 4400;
      p.y = static_cast<int16_t>(y);
      p.cb = static_cast<int16_t>(cb);
      p.cr = static_cast<int16_t>(cr);
    }
  }
  return tile;
}

inline Image Tiled(const Image& tile, int32_t across, int32_t down) {
  Image big(tile.width * across, tile.height * down);
  for (int32_t r = 0; r < big.height; ++r)
    for (int32_t c = 0; c < big.width; ++c) big.at(r, c) = tile.at(r % tile.height, c % tile.width);
  return big;
}

// How many pixels differ between two images of the same size.
inline size_t DifferingPixels(const Image& a, const Image& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += !(a.pixels[i] == b.pixels[i]);
  return n;
}

}  // namespace qvhard
