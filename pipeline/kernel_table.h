// SPDX-License-Identifier: BSD-2-Clause
// The dispatch table of the row kernels the fast path runs. Every kernel
// family has a scalar version, the reference for its faster ones; the table
// starts from those and climbs the instruction-set levels up to the one asked
// for, so an entry is always the best version at or below that level.
#pragma once

#include <cstdint>

#include "common/cpu_features.h"
#include "interlace/comb_rows.h"
#include "pipeline/pixel_rows.h"
#include "smoothing/smooth_rows.h"
#include "strength/strength_rows.h"

namespace quorvel {

// Every family's kernels for one level, as the fast path dispatches them.
struct KernelTable {
  CpuLevel level;  // the highest level any entry comes from
  PixelKernels pixel;
  CombKernels comb;
  StrengthKernels strength;
  SmoothKernels smooth;
};

// The table for `level`, capped at what this build has kernels for.
KernelTable KernelTableForLevel(CpuLevel level);

// The same, made once per process on first use and read-only from then on,
// so that every instance can share it.
const KernelTable& SharedKernelTable(CpuLevel level);

}  // namespace quorvel
