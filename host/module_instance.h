// SPDX-License-Identifier: BSD-2-Clause
// The one filter instance the module's callbacks run on, as the editor knows
// it: its callbacks carry no instance of their own. Hosts that drive the
// module's table (the development host, the module's tests) set its speed
// options before FilterInit; the editor never does.
#pragma once

#include <cstdint>

#include "common/cpu_features.h"
#include "pipeline/filter_instance.h"

namespace quorvel {

FilterInstance& ModuleInstance();

// 0, the default, means one thread per core; takes effect at the next frame.
void SetThreadCountForHost(int32_t threads);
// Caps the kernels at `level` (never above what the CPU has), from the next
// frame on.
void ForceCpuLevel(CpuLevel level);
void ClearForcedCpuLevel();
// Runs every frame through the plain stage-by-stage reference.
void UseReferenceStagesForHost(bool on);
// Test seam: while set, every work buffer allocation fails.
void SetWorkBufferAllocationFailsForTesting(bool fails);
// Test seam: while set, every growth of the fast path's own buffers fails
// (the frame then runs the reference stages).
void SetFastBufferAllocationFailsForTesting(bool fails);

}  // namespace quorvel
