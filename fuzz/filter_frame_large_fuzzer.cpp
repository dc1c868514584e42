// SPDX-License-Identifier: BSD-2-Clause
// The checks of filter_frame_checks.h on frames up to 300 x 240, 16 x 1200
// and 1200 x 16: slower, for the geometries that grow the work buffers past
// their first size and the long rows and columns.
#include "fuzz/filter_frame_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qvfuzz::RunFrameTarget(data, size, qvfuzz::Scale::kLarge);
}
