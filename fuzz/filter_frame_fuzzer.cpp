// SPDX-License-Identifier: BSD-2-Clause
// Runs of up to four small frames (1x1 to 64x48, now and then one the fast
// path splits between threads, or a malformed one), their sizes, strides
// and settings changing from frame to frame, with allocation failures
// injected: the checks are in filter_frame_checks.h.
#include "fuzz/filter_frame_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qvfuzz::RunFrameTarget(data, size, qvfuzz::Scale::kSmall);
}
