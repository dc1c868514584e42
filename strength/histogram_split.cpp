// SPDX-License-Identifier: BSD-2-Clause
#include "strength/histogram_split.h"

namespace quorvel {

int32_t HistogramSplit(const int32_t counts[16], float* bestVariance) {
  int64_t total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  if (total <= 0) {
    *bestVariance = 0.0f;
    return 0;
  }
  const double t = static_cast<double>(total);
  double meanTotal = 0.0;
  for (int i = 0; i < 16; ++i) meanTotal += counts[i] / t * i;

  // The best is held in single precision and every candidate is compared
  // against that rounded value: this decides ties across empty bins.
  *bestVariance = 0.0f;
  int32_t best = 0;
  double omega = 0.0;
  double mu = 0.0;
  for (int k = 1; k < 16; ++k) {
    const double p = counts[k] / t;
    omega = omega + p;
    mu = mu + k * p;
    const double lowerMean = omega == 0.0 ? 0.0 : mu / omega;
    const double upperWeight = 1.0 - omega;
    const double upperMean = upperWeight == 0.0 ? 0.0 : (meanTotal - mu) / upperWeight;
    const double d = lowerMean - upperMean;
    const double v = (upperWeight * (d * d)) * omega;
    if (v > *bestVariance) {
      *bestVariance = static_cast<float>(v);
      best = k;
    }
  }
  return best;
}

}  // namespace quorvel
