// SPDX-License-Identifier: BSD-2-Clause
// The instruction-set levels the filter's kernels come in, and the best one
// this CPU and operating system support.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// Each level includes the ones before it.
enum class CpuLevel : int32_t {
  kScalar = 0,
  kSse2 = 1,
  kAvx2 = 2,    // needs the OS to save the YMM state
  kAvx512 = 3,  // F, BW, DQ and VL; needs the OS to save the ZMM and mask state
};

// Climbs from scalar and stops at the first level the CPU or the OS lacks:
// a level counts only when CPUID reports its instructions and XGETBV shows
// that the OS saves the registers they use.
CpuLevel DetectCpuLevel();

const char* CpuLevelName(CpuLevel level);  // "scalar", "sse2", "avx2", "avx512"
std::optional<CpuLevel> ParseCpuLevel(std::string_view name);

}  // namespace quorvel
