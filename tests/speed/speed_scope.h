// Runs a test with the fast path's options set, and puts the defaults back.
#pragma once

#include <cstdint>

#include "host/cpu_features.h"
#include "host/module_instance.h"

namespace qvspeed {

// The levels this CPU has, scalar first.
inline std::vector<CpuLevel> LevelsOfThisCpu() {
  std::vector<CpuLevel> levels;
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
    if (level <= DetectCpuLevel()) levels.push_back(level);
  return levels;
}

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
