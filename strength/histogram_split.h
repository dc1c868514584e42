// SPDX-License-Identifier: BSD-2-Clause
// Best two-class split of a 16-bin luma histogram.
#pragma once

#include <cstdint>

namespace quorvel {

// Returns the split index (0..15) and writes the largest between-class
// variance, in single precision, to *bestVariance.
int32_t HistogramSplit(const int32_t counts[16], float* bestVariance);

}  // namespace quorvel
