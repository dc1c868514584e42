// How the module runs its fast path: how many threads, and which instruction
// set level at most. The development host and the command set these before
// FilterInit; the editor never does, so the Windows module uses all cores and
// the best level the CPU has.
#pragma once

#include <cstdint>

#include "host/cpu_features.h"

// 0, the default, means one thread per core.
void SetThreadCountForHost(int32_t threads);
// The number of threads the next frames run on (at least 1).
int32_t ActiveThreadCount();

// Caps the kernels at `level` (never above what the CPU has); takes effect at
// the next FilterInit.
void ForceCpuLevel(CpuLevel level);
void ClearForcedCpuLevel();
// The level the next FilterInit dispatches to.
CpuLevel ActiveCpuLevel();

// Runs every frame through the plain stage-by-stage scalar code on one
// thread, the reference the fast path is measured and tested against.
void UseReferenceStagesForHost(bool on);
bool ReferenceStagesInUse();
