// SPDX-License-Identifier: BSD-2-Clause
// Runs a test with the fast path's options set, and puts the defaults back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/cpu_features.h"
#include "host/module_instance.h"

using namespace quorvel;

namespace qvspeed {

// The levels this CPU has, scalar first.
inline std::vector<CpuLevel> LevelsOfThisCpu() {
  std::vector<CpuLevel> levels;
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
    if (level <= DetectCpuLevel()) levels.push_back(level);
  return levels;
}

// Ends a test that went through LevelsOfThisCpu() as skipped where this CPU
// lacks a level, and says which: the levels it has were compared (a failure
// among them still fails the test).
#define QV_SKIP_LEVELS_THIS_CPU_LACKS()                                                    \
  do {                                                                                     \
    if (DetectCpuLevel() < CpuLevel::kAvx512)                                              \
      GTEST_SKIP() << "this CPU lacks the levels above " << CpuLevelName(DetectCpuLevel()) \
                   << ": those were not compared";                                         \
  } while (0)

// Thread counts every result must be the same for; 0 is one per core.
inline constexpr int32_t kThreadCounts[] = {1, 2, 3, 7, 0};

class SpeedScope {
 public:
  // The reference stages.
  SpeedScope() { UseReferenceStagesForHost(true); }
  // The fast path at `level`, on `threads` threads.
  SpeedScope(CpuLevel level, int32_t threads) {
    ForceCpuLevel(level);
    SetThreadCountForHost(threads);
  }
  ~SpeedScope() {
    UseReferenceStagesForHost(false);
    ClearForcedCpuLevel();
    SetThreadCountForHost(0);
    ModuleInstance().pool.Stop();
  }
  SpeedScope(const SpeedScope&) = delete;
  SpeedScope& operator=(const SpeedScope&) = delete;
};

}  // namespace qvspeed
