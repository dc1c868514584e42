// SPDX-License-Identifier: BSD-2-Clause
#include "interlace/comb_counters.h"

#include <cstdlib>

namespace quorvel {

namespace {

inline int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// A[0] = A[h-1] = 0; A[r] the vertical second difference, stored as 16 bits.
void SecondDifferences(const YcPixel* column, size_t step, int32_t h, int16_t* a) {
  a[0] = 0;
  for (int32_t r = 1; r < h - 1; ++r)
    a[r] = Low16(2 * column[r * step].y - column[(r + 1) * step].y - column[(r - 1) * step].y);
  a[h - 1] = 0;
}

inline bool Strong(int16_t v, int32_t level) {
  return std::abs(static_cast<int32_t>(v)) > level;
}

// Keeps in[r] where in[r-1], in[r], in[r+1] alternate in sign (0 has no sign)
// and all three are stronger than the level; 0 elsewhere.
void AlternatingSignPass(const int16_t* in, int16_t* out, int32_t h, int32_t level) {
  out[0] = 0;
  for (int32_t r = 1; r < h - 1; ++r) {
    const int16_t p = in[r - 1], m = in[r], n = in[r + 1];
    const bool alternates = (p < 0 && m > 0 && n < 0) || (p > 0 && m < 0 && n > 0);
    out[r] = alternates && Strong(p, level) && Strong(m, level) && Strong(n, level) ? m : 0;
  }
  out[h - 1] = 0;
}

// Counts the rows of one column stronger than the level, writing the comb map
// on request. The magnitude is kept as 16 bits, so -32768 stays negative.
int32_t CountColumn(const int16_t* a, int32_t h, int32_t level, YcPixel* map, size_t step,
                    bool writeMap) {
  int32_t count = 0;
  for (int32_t r = 1; r < h - 1; ++r) {
    const int16_t m = Low16(std::abs(static_cast<int32_t>(a[r])));
    const bool counted = m > level;
    if (counted) ++count;
    if (writeMap) map[r * step].y = counted ? m : 0;
  }
  if (writeMap) {
    map[0].y = 0;
    map[(h - 1) * step].y = 0;
  }
  return count;
}

template <bool kFiltered>
int32_t CountImage(const Frame& g, const YcPixel* image, YcPixel* map, bool writeMap, int32_t level,
                   CombScratch scratch) {
  if (g.width <= 0 || g.height <= 0) return 0;
  const size_t step = static_cast<size_t>(g.stride);
  int32_t count = 0;
  for (int32_t x = 0; x < g.width; ++x) {
    SecondDifferences(image + x, step, g.height, scratch.columnA);
    if (kFiltered) {
      AlternatingSignPass(scratch.columnA, scratch.columnB, g.height, level);
      AlternatingSignPass(scratch.columnB, scratch.columnA, g.height, level);
    }
    count += CountColumn(scratch.columnA, g.height, level, map + x, step, writeMap);
  }
  return count;
}

}  // namespace

int32_t CountCombs(const Frame& geometry, const YcPixel* image, YcPixel* map, bool writeMap,
                   int32_t combLevel, CombScratch scratch) {
  return CountImage<true>(geometry, image, map, writeMap, combLevel, scratch);
}

int32_t CountCombsRaw(const Frame& geometry, const YcPixel* image, YcPixel* map, bool writeMap,
                      int32_t combLevel, CombScratch scratch) {
  return CountImage<false>(geometry, image, map, writeMap, combLevel, scratch);
}

}  // namespace quorvel
