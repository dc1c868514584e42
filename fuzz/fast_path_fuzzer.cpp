// SPDX-License-Identifier: BSD-2-Clause
// The fast path against the reference on runs of small frames; the checks
// are in fast_path_checks.h.
#include "fuzz/fast_path_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qvfuzz::RunFastPathTarget(data, size, qvfuzz::Scale::kSmall);
}
