#include "host/speed_options.h"

#include <thread>

namespace {

int32_t gThreadCount = 0;
bool gLevelForced = false;
CpuLevel gForcedLevel = CpuLevel::kScalar;
bool gReferenceStages = false;

// More threads than this gain nothing at any frame size the filter meets.
constexpr int32_t kMaxThreads = 64;

}  // namespace

void SetThreadCountForHost(int32_t threads) {
  gThreadCount = threads < 0 ? 0 : threads;
}

int32_t ActiveThreadCount() {
  int32_t n = gThreadCount;
  if (n == 0) n = static_cast<int32_t>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  return n > kMaxThreads ? kMaxThreads : n;
}

void ForceCpuLevel(CpuLevel level) {
  gLevelForced = true;
  gForcedLevel = level;
}

void ClearForcedCpuLevel() {
  gLevelForced = false;
}

CpuLevel ActiveCpuLevel() {
  const CpuLevel detected = DetectCpuLevel();
  if (!gLevelForced) return detected;
  return gForcedLevel < detected ? gForcedLevel : detected;
}

void UseReferenceStagesForHost(bool on) {
  gReferenceStages = on;
}

bool ReferenceStagesInUse() {
  return gReferenceStages;
}
