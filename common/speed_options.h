// SPDX-License-Identifier: BSD-2-Clause
// How an instance runs its fast path: how many threads, and which
// instruction set level at most. A host sets these before it starts the
// instance; the editor never does, so the Windows module uses all cores and
// the best level the CPU has.
#pragma once

#include <cstdint>

#include "common/cpu_features.h"

namespace quorvel {

struct SpeedOptions {
  int32_t threads = 0;  // 0: one per core
  bool levelForced = false;
  CpuLevel forcedLevel = CpuLevel::kScalar;  // the cap, when forced
  // Every frame through the plain stage-by-stage scalar code on one thread,
  // the reference the fast path is measured and tested against.
  bool referenceStages = false;
};

// More threads than this gain nothing at any frame size the filter meets.
constexpr int32_t kMaxThreads = 64;

// The number of threads frames run on (1 .. kMaxThreads).
int32_t ActiveThreadCount(const SpeedOptions& options);

// The level the kernels are dispatched to: the CPU's best, capped when forced.
CpuLevel ActiveCpuLevel(const SpeedOptions& options);

}  // namespace quorvel
