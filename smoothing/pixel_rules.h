// SPDX-License-Identifier: BSD-2-Clause
// The two per-pixel smoothing rules, on the luma of the centre pixel (M), its
// strength (S > 0) and the ring terms L[0..23] in reading order.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace quorvel {

// A quotient truncated toward zero. Within the settings' ranges it is always
// a luma; a coefficient from an out-of-range slider can make it anything,
// and a quotient beyond 32 bits (or not a number) gives INT32_MIN, as the
// processor's own conversion does, so that every kernel agrees.
inline int32_t TruncateQuotient(double q) {
  if (!(q > -2147483649.0 && q < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(q);
}

// The largest luma difference (exclusive) a neighbour may have to count in
// the threshold-average mode: it shrinks as the strength grows, 0 from 4096 on.
// Held within -1 .. 4096, which accepts exactly the same differences (none,
// or all of 0 .. 4095), so that a coefficient from an out-of-range slider
// cannot overflow the conversion.
inline int32_t DifferenceLimit(int32_t s, float coefficient) {
  const double limit = static_cast<double>(4096 - (s > 4096 ? 4096 : s)) * coefficient;
  return static_cast<int32_t>(limit < -1.0 ? -1.0 : (limit > 4096.0 ? 4096.0 : limit));
}

// Threshold-average mode: the pixel moves by S/4096 towards the mean of the
// neighbours within the difference limit; the 5x5 ring counts at half weight.
template <bool k5x5>
inline int32_t ThresholdSmoothLuma(int32_t m, int32_t s, const int32_t* l, float coefficient) {
  const float f = static_cast<float>(s) * (1.0f / 4096.0f);
  const float g = 1.0f - f;
  const int32_t limit = DifferenceLimit(s, coefficient);
  int32_t sum = 0;
  int32_t halves = 0;  // count in units of one half, exact
  for (int i = 0; i < 8; ++i) {
    if (std::abs(m - l[i]) < limit) {
      sum += l[i];
      halves += 2;
    }
  }
  if (k5x5) {
    for (int i = 8; i < 24; ++i) {
      if (std::abs(m - l[i]) < limit) {
        sum += l[i] >> 1;
        halves += 1;
      }
    }
  }
  if (halves == 0) return m;
  const double count = halves * 0.5;
  const double mean = static_cast<double>(sum) / count;
  const double q = mean * static_cast<double>(f) + static_cast<double>(m) * static_cast<double>(g);
  return static_cast<int32_t>(q);
}

// Weighted mode: a weighted mean of the pixel (weight 4095 / S) and its ring,
// each neighbour weighted by (1 - d/4095)^2 x coefficient. The single-precision
// rounding points of the sums are part of the result.
template <bool k5x5>
inline int32_t WeightedSmoothLuma(int32_t m, int32_t s, const int32_t* l, float coefficient) {
  constexpr float kR = 1.0f / 4095.0f;
  const double coef = coefficient;
  auto weight = [&](int32_t li) {
    const double t = 1.0 - static_cast<double>(std::abs(m - li)) * static_cast<double>(kR);
    return t * t * coef;
  };
  double w = weight(l[0]);
  double v = static_cast<float>(w * l[0]);
  double wsum = w;
  for (int i = 1; i < 6; ++i) {
    w = weight(l[i]);
    v = static_cast<float>(v + w * l[i]);
    wsum = wsum + w;
  }
  w = weight(l[6]);
  v = static_cast<float>(v + w * l[6]);
  wsum = static_cast<float>(wsum + w);
  w = static_cast<float>(weight(l[7]));
  v = v + w * l[7];
  if (k5x5) {
    wsum = static_cast<float>(wsum + w);
    for (int i = 8; i < 24; ++i) {
      w = static_cast<float>(weight(l[i]) * static_cast<double>(0.5f));
      v = v + w * l[i];
      wsum = i < 23 ? static_cast<float>(wsum + w) : wsum + w;
    }
  } else {
    wsum = wsum + w;
  }
  const double k = 4095.0 / s;
  const double q = (v + m * k) / (wsum + k);
  return TruncateQuotient(q);
}

}  // namespace quorvel
