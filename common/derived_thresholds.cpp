// SPDX-License-Identifier: BSD-2-Clause
#include "common/derived_thresholds.h"

#include "common/settings_view.h"

namespace quorvel {

DerivedThresholds DeriveThresholds(const int32_t* track, const int32_t* check) {
  // Each product of an integer slider value with the single-precision
  // constants is exact in double and rounded once, when stored.
  DerivedThresholds t;
  t.combLevel = static_cast<int32_t>(static_cast<uint32_t>(track[kInterlaceLevel]) * 15u);
  t.flatLimit = static_cast<float>(static_cast<double>(track[kLowDiffThreshold]) * 0.2f);
  t.blurCoefficient =
      static_cast<float>(static_cast<double>(track[kBlurThreshold]) * 0.01f * 0.625f);
  // The mode-2 factor scales the freshly stored value, never an older one.
  if (check[kBlurMode2] == 1) t.blurCoefficient = t.blurCoefficient * 0.2f;
  return t;
}

}  // namespace quorvel
