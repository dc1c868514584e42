// SPDX-License-Identifier: BSD-2-Clause
#include "cli/demo_clip.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// A repeatable hash of a position and frame, for grain.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t t) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ t * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Grain of +-amplitude levels.
int Grain(int32_t x, int32_t y, int32_t t, int amplitude) {
  return static_cast<int>(
             Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(t)) %
             static_cast<uint32_t>(2 * amplitude + 1)) -
         amplitude;
}

uint8_t Clip(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 16L, 235L));
}

uint8_t ClipChroma(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 16L, 240L));
}

struct Scene {
  double w, h;
  // Regions in picture coordinates.
  bool InDark(double x, double y) const { return x < 0.30 * w && y > 0.62 * h; }
  bool InDetail(double x, double y) const {
    return x > 0.70 * w && x < 0.96 * w && y > 0.08 * h && y < 0.40 * h;
  }
  double SkinDistance(double x, double y) const {  // < 1 inside the patch
    const double dx = (x - 0.50 * w) / (0.11 * w), dy = (y - 0.30 * h) / (0.17 * h);
    return dx * dx + dy * dy;
  }
  // The moving bar, at time t (in frames).
  bool InBar(double x, double y, double t) const {
    const double left = std::fmod(0.05 * w + t * 0.03 * w, 0.85 * w);
    return x >= left && x < left + 0.10 * w && y > 0.48 * h && y < 0.90 * h;
  }
};

// Luma of the scene at (x, y) at time t, before grain.
double SceneLuma(const Scene& s, double x, double y, double t) {
  if (s.InBar(x, y, t)) return 218 + 6 * std::sin(y * 0.2);
  if (s.InDetail(x, y)) {
    // Fine vertical lines and a chirp: detail the filter must keep.
    const double u = (x - 0.70 * s.w) / (0.26 * s.w);
    const double line = (static_cast<int>(x) % 3 == 0) ? 60 : 0;
    return 110 + line + 40 * std::sin(u * u * 120.0);
  }
  if (s.SkinDistance(x, y) < 1) return 150 - 18 * s.SkinDistance(x, y);
  if (s.InDark(x, y)) return 26 + 10 * (x / (0.30 * s.w));
  // A smooth diagonal gradient with a soft vertical wave.
  return 48 + 140 * (0.6 * x / s.w + 0.4 * y / s.h) + 8 * std::sin(y / s.h * 6.28);
}

void SceneChroma(const Scene& s, double x, double y, double t, double& cb, double& cr) {
  if (s.InBar(x, y, t)) {
    cb = 128;
    cr = 128;
  } else if (!s.InDetail(x, y) && s.SkinDistance(x, y) < 1) {
    cb = 108;
    cr = 152;
  } else {
    // A cool grey-blue, well away from skin tones.
    cb = 148 + 10 * (x / s.w - 0.5);
    cr = 121 - 6 * (y / s.h - 0.5);
  }
}

// Even rows are taken at frame time t, odd rows half a frame later in the
// interlaced segment.
double RowTime(int32_t index, int32_t row) {
  const bool interlaced = index >= kDemoInterlacedFirst && index <= kDemoInterlacedLast;
  return index + (interlaced && (row & 1) ? 0.5 : 0.0);
}

}  // namespace

DemoPicture GenerateDemoPicture(int32_t index, int32_t width, int32_t height) {
  DemoPicture p;
  p.width = width;
  p.height = height;
  const Scene s{static_cast<double>(width), static_cast<double>(height)};
  p.y.resize(static_cast<size_t>(width) * height);
  for (int32_t r = 0; r < height; ++r) {
    const double t = RowTime(index, r);
    for (int32_t c = 0; c < width; ++c) {
      const bool detail = s.InDetail(c, r);
      p.y[static_cast<size_t>(r) * width + c] =
          Clip(SceneLuma(s, c, r, t) + (detail ? 0 : Grain(c, r, index, 3)));
    }
  }
  const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  p.cb.resize(static_cast<size_t>(cw) * ch);
  p.cr.resize(p.cb.size());
  for (int32_t r = 0; r < ch; ++r) {
    for (int32_t c = 0; c < cw; ++c) {
      double cb = 128, cr = 128;
      SceneChroma(s, 2 * c, 2 * r, RowTime(index, 2 * r), cb, cr);
      const size_t i = static_cast<size_t>(r) * cw + c;
      p.cb[i] = ClipChroma(cb + Grain(c, r, index + 1000, 1));
      p.cr[i] = ClipChroma(cr + Grain(c, r, index + 2000, 1));
    }
  }
  return p;
}

std::string DemoClipHeader(int32_t width, int32_t height) {
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
         " F25:1 A1:1 C420jpeg";
}

}  // namespace quorvel
