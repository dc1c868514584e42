// SPDX-License-Identifier: BSD-2-Clause
// The library's test seams: only tests and fuzz targets include this.
#pragma once

#include <quorvel/quorvel.h>

#include "common/cpu_features.h"

namespace quorvel {

// Sets the allocation seam of a context: while set, every allocation of the
// context and its instance fails.
void SetContextAllocationFailsForTesting(QuorvelContext* ctx, bool fails);
// Sets the seam of the context's fast-path buffers alone: while set, their
// growth fails and frames run the reference stages.
void SetContextFastBufferAllocationFailsForTesting(QuorvelContext* ctx, bool fails);

// While set, quorvel_filter takes every picture through an image of YC
// pixels, converted whole and back, as it does for the diagnostic views:
// the way the row-by-row path is compared with.
void SetContextPicturesThroughImageForTesting(QuorvelContext* ctx, bool through);

// Caps a context's kernels at `level` (never above what the CPU has), from
// its next frame on, as its settings' cpu does.
void ForceContextCpuLevel(QuorvelContext* ctx, CpuLevel level);

}  // namespace quorvel
