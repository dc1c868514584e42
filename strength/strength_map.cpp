// SPDX-License-Identifier: BSD-2-Clause
#include "strength/strength_map.h"

#include <cstdlib>

#include "strength/histogram_split.h"

namespace quorvel {

namespace {

inline int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

inline size_t Index(int32_t row, int32_t column, int32_t stride) {
  return static_cast<size_t>(row) * static_cast<size_t>(stride) + static_cast<size_t>(column);
}

// Step 1: clamp luma in place and count the frame histogram.
void ClampLumaAndCount(const Frame& f, int32_t histogram[16]) {
  for (int32_t r = 0; r < f.height; ++r) {
    YcPixel* row = f.edit + Index(r, 0, f.stride);
    for (int32_t c = 0; c < f.width; ++c) {
      int16_t y = row[c].y;
      if (y < 0) y = 0;
      if (y > 4095) y = 4095;
      row[c].y = y;
      ++histogram[y >> 8];
    }
  }
}

// Step 2: 4095 where luma is at or below the dark threshold.
void WriteDarkMask(const Frame& f, int32_t threshold) {
  for (int32_t r = 0; r < f.height; ++r) {
    const YcPixel* in = f.edit + Index(r, 0, f.stride);
    YcPixel* out = f.scratch + Index(r, 0, f.stride);
    for (int32_t c = 0; c < f.width; ++c) out[c].y = in[c].y <= threshold ? 4095 : 0;
  }
}

// Step 3: 4095 over every n x n block whose histogram splits with a variance
// below the flat limit, 0 over the others and over the remainder strips (so
// nothing there carries over from an earlier frame).
void WriteFlatnessMap(const Frame& f, int32_t n, float flatLimit, int16_t* blockMap) {
  const int32_t blockRows = f.height / n;
  const int32_t blockColumns = f.width / n;
  for (int32_t i = 0; i < blockRows; ++i) {
    for (int32_t j = 0; j < blockColumns; ++j) {
      int32_t counts[16] = {};
      for (int32_t r = i * n; r < i * n + n; ++r)
        for (int32_t c = j * n; c < j * n + n; ++c) ++counts[f.edit[Index(r, c, f.stride)].y >> 8];
      float variance;
      HistogramSplit(counts, &variance);
      const int16_t value = variance < flatLimit ? 4095 : 0;
      for (int32_t r = i * n; r < i * n + n; ++r)
        for (int32_t c = j * n; c < j * n + n; ++c) blockMap[Index(r, c, f.stride)] = value;
    }
    for (int32_t r = i * n; r < i * n + n; ++r)
      for (int32_t c = blockColumns * n; c < f.width; ++c) blockMap[Index(r, c, f.stride)] = 0;
  }
  for (int32_t r = blockRows * n; r < f.height; ++r)
    for (int32_t c = 0; c < f.width; ++c) blockMap[Index(r, c, f.stride)] = 0;
}

// Step 4: erode the dark mask by a horizontal and then a vertical line of three.
void ErodeDarkMask(const Frame& f, int16_t* lineScratch) {
  if (f.width >= 3) {
    for (int32_t r = 0; r < f.height; ++r) {
      YcPixel* s = f.scratch + Index(r, 0, f.stride);
      for (int32_t c = 1; c < f.width - 1; ++c)
        lineScratch[c] = Low16(std::abs(2 * s[c].y - s[c + 1].y - s[c - 1].y));
      for (int32_t c = 1; c < f.width - 1; ++c)
        if (lineScratch[c] > 0) s[c].y = 0;
    }
  }
  if (f.height >= 3) {
    const size_t step = static_cast<size_t>(f.stride);
    for (int32_t c = 0; c < f.width; ++c) {
      YcPixel* s = f.scratch + c;
      for (int32_t r = 1; r < f.height - 1; ++r)
        lineScratch[r] =
            Low16(std::abs(2 * s[r * step].y - s[(r + 1) * step].y - s[(r - 1) * step].y));
      for (int32_t r = 1; r < f.height - 1; ++r)
        if (lineScratch[r] > 0) s[r * step].y = 0;
    }
  }
}

// Steps 5 and 6: weight both maps by brightness, gate the dark mask with the
// flatness map, and clear skin-coloured pixels.
void CombineMaps(const Frame& f, bool skinProtect, int16_t* blockMap) {
  for (int32_t r = 0; r < f.height; ++r) {
    const YcPixel* in = f.edit + Index(r, 0, f.stride);
    YcPixel* s = f.scratch + Index(r, 0, f.stride);
    for (int32_t c = 0; c < f.width; ++c) s[c].y = Low16(((4095 - in[c].y) * s[c].y) >> 12);
  }
  for (int32_t r = 0; r < f.height; ++r) {
    const YcPixel* in = f.edit + Index(r, 0, f.stride);
    int16_t* b = blockMap + Index(r, 0, f.stride);
    for (int32_t c = 0; c < f.width; ++c) b[c] = Low16(((4095 - in[c].y) * b[c]) >> 11);
  }
  for (int32_t r = 0; r < f.height; ++r) {
    const YcPixel* in = f.edit + Index(r, 0, f.stride);
    YcPixel* s = f.scratch + Index(r, 0, f.stride);
    const int16_t* b = blockMap + Index(r, 0, f.stride);
    for (int32_t c = 0; c < f.width; ++c) {
      int16_t strength = s[c].y;
      if (strength == 0)
        strength = b[c];
      else if (b[c] == 0)
        strength = 0;
      const YcPixel& p = in[c];
      if (skinProtect && p.y > 1400 && p.y < 3000 && p.cr > -50 && p.cr < 600 && p.cb > -680 &&
          p.cb < 280)
        strength = 0;
      s[c].y = strength;
    }
  }
}

}  // namespace

int32_t DarkThreshold(int32_t splitIndex) {
  // The single-precision 0.6 times an exact integer, formed in double.
  return static_cast<int32_t>(static_cast<double>(3840 - 256 * splitIndex) * 0.6f);
}

int32_t BlockSize(int32_t lowDiffRange) {
  if (lowDiffRange <= 0) return 2;
  if (lowDiffRange == 1) return 4;
  return 8;
}

void BuildStrengthMap(const Frame& frame, int32_t lowDiffRange, bool skinProtect, float flatLimit,
                      int16_t* blockMap, int16_t* lineScratch) {
  int32_t histogram[16] = {};
  ClampLumaAndCount(frame, histogram);
  float unused;
  WriteDarkMask(frame, DarkThreshold(HistogramSplit(histogram, &unused)));
  WriteFlatnessMap(frame, BlockSize(lowDiffRange), flatLimit, blockMap);
  ErodeDarkMask(frame, lineScratch);
  CombineMaps(frame, skinProtect, blockMap);
}

}  // namespace quorvel
