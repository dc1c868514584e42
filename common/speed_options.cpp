// SPDX-License-Identifier: BSD-2-Clause
#include "common/speed_options.h"

#include <thread>

namespace quorvel {

int32_t ActiveThreadCount(const SpeedOptions& options) {
  int32_t n = options.threads < 0 ? 0 : options.threads;
  if (n == 0) n = static_cast<int32_t>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  return n > kMaxThreads ? kMaxThreads : n;
}

CpuLevel ActiveCpuLevel(const SpeedOptions& options) {
  const CpuLevel detected = DetectCpuLevel();
  if (!options.levelForced) return detected;
  return options.forcedLevel < detected ? options.forcedLevel : detected;
}

}  // namespace quorvel
