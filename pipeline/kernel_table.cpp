// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/kernel_table.h"

namespace quorvel {

// Builds from the scalar kernels upward, each step refilling groups over the level below, so a
// group that a step skips keeps its earlier kernels.
KernelTable KernelTableForLevel(CpuLevel level) {
  KernelTable table{};
  // Records the level reached, not the one asked for: without QV_X86_KERNELS a request for kAvx2
  // still returns kScalar.
  table.level = CpuLevel::kScalar;
  FillPixelRowKernelsScalar(table.pixel);
  FillCombRowKernelsScalar(table.comb);
  FillStrengthRowKernelsScalar(table.strength);
  FillSmoothRowKernelsScalar(table.smooth);
#if defined(QV_X86_KERNELS)
  if (level < CpuLevel::kSse2) return table;
  table.level = CpuLevel::kSse2;
  FillPixelRowKernelsSse2(table.pixel);
  FillCombRowKernelsSse2(table.comb);
  FillStrengthRowKernelsSse2(table.strength);
  FillSmoothRowKernelsSse2(table.smooth);
  if (level < CpuLevel::kAvx2) return table;
  table.level = CpuLevel::kAvx2;
  FillPixelRowKernelsAvx2(table.pixel);
  FillCombRowKernelsAvx2(table.comb);
  FillStrengthRowKernelsAvx2(table.strength);
  FillSmoothRowKernelsAvx2(table.smooth);
  if (level < CpuLevel::kAvx512) return table;
  table.level = CpuLevel::kAvx512;
  FillPixelRowKernelsAvx512(table.pixel);
  FillSmoothRowKernelsAvx512(table.smooth);
#if defined(__x86_64__) || defined(_M_X64)
  // With the 8 vector registers of 32-bit code the comb and strength rows
  // gain nothing over AVX2's (make bench-wine): that build keeps those.
  FillCombRowKernelsAvx512(table.comb);
  FillStrengthRowKernelsAvx512(table.strength);
#endif
#endif
  return table;
}

const KernelTable& SharedKernelTable(CpuLevel level) {
  // Built once, on the first call, even when several threads arrive together. The array is never
  // deleted, so the pointers instances keep stay valid until the process ends.
  static const KernelTable* const tables = [] {
    auto* t = new KernelTable[4];
    for (int32_t l = 0; l < 4; ++l) t[l] = KernelTableForLevel(static_cast<CpuLevel>(l));
    return t;
  }();
  const int32_t l = static_cast<int32_t>(level);
  // A level outside the array is clamped: -1 takes table 0 and 7 takes table 3.
  return tables[l < 0 ? 0 : (l > 3 ? 3 : l)];
}

}  // namespace quorvel
