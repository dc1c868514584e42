// SPDX-License-Identifier: BSD-2-Clause
#include "common/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define QV_X86 1
#include <cpuid.h>
#endif

namespace quorvel {

namespace {

#if defined(QV_X86)

struct CpuidResult {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidResult r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// XGETBV is encoded by hand so that this file needs no -mxsave.
uint64_t ReadXcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

CpuLevel Detect() {
  const uint32_t maxLeaf = Cpuid(0, 0).eax;
  if (maxLeaf < 1) return CpuLevel::kScalar;
  const CpuidResult leaf1 = Cpuid(1, 0);
  if (!(leaf1.edx & (1u << 26))) return CpuLevel::kScalar;  // SSE2
  CpuLevel level = CpuLevel::kSse2;

  const bool osxsave = leaf1.ecx & (1u << 27);
  const bool avx = leaf1.ecx & (1u << 28);
  const bool fma = leaf1.ecx & (1u << 12);  // the AVX2 kernels use it too
  if (!osxsave || !avx || !fma || maxLeaf < 7) return level;
  const uint64_t xcr0 = ReadXcr0();
  if ((xcr0 & 0x6) != 0x6) return level;  // XMM and YMM state
  const CpuidResult leaf7 = Cpuid(7, 0);
  if (!(leaf7.ebx & (1u << 5))) return level;  // AVX2
  level = CpuLevel::kAvx2;

  constexpr uint32_t kAvx512Bits = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);  // F DQ BW VL
  if ((leaf7.ebx & kAvx512Bits) != kAvx512Bits) return level;
  if ((xcr0 & 0xe6) != 0xe6) return level;  // opmask, upper ZMM halves, ZMM16-31
  return CpuLevel::kAvx512;
}

#else

CpuLevel Detect() {
  return CpuLevel::kScalar;
}

#endif

}  // namespace

CpuLevel DetectCpuLevel() {
  return Detect();
}

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::kScalar:
      return "scalar";
    case CpuLevel::kSse2:
      return "sse2";
    case CpuLevel::kAvx2:
      return "avx2";
    case CpuLevel::kAvx512:
      return "avx512";
  }
  return "scalar";
}

std::optional<CpuLevel> ParseCpuLevel(std::string_view name) {
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
    if (name == CpuLevelName(level)) return level;
  }
  return std::nullopt;
}

}  // namespace quorvel
