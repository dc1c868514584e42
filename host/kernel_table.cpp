#include "host/kernel_table.h"

#include "interlace/comb_rows.h"
#include "pipeline/pixel_rows.h"
#include "smoothing/smooth_rows.h"
#include "strength/strength_rows.h"

KernelTable KernelTableForLevel(CpuLevel level) {
  KernelTable table{};
  table.level = CpuLevel::kScalar;
  FillPixelRowKernelsScalar(table);
  FillCombRowKernelsScalar(table);
  FillStrengthRowKernelsScalar(table);
  FillSmoothRowKernelsScalar(table);
#if defined(QV_X86_KERNELS)
  if (level < CpuLevel::kSse2) return table;
  table.level = CpuLevel::kSse2;
  FillPixelRowKernelsSse2(table);
  FillCombRowKernelsSse2(table);
  FillStrengthRowKernelsSse2(table);
  FillSmoothRowKernelsSse2(table);
  if (level < CpuLevel::kAvx2) return table;
  table.level = CpuLevel::kAvx2;
  FillPixelRowKernelsAvx2(table);
  FillCombRowKernelsAvx2(table);
  FillStrengthRowKernelsAvx2(table);
  FillSmoothRowKernelsAvx2(table);
  if (level < CpuLevel::kAvx512) return table;
  table.level = CpuLevel::kAvx512;
  FillPixelRowKernelsAvx512(table);
  FillSmoothRowKernelsAvx512(table);
#if defined(__x86_64__) || defined(_M_X64)
  // With the 8 vector registers of 32-bit code the comb and strength rows
  // gain nothing over AVX2's (make bench-wine): that build keeps those.
  FillCombRowKernelsAvx512(table);
  FillStrengthRowKernelsAvx512(table);
#endif
#endif
  return table;
}

const KernelTable& SharedKernelTable(CpuLevel level) {
  static const KernelTable* const tables = [] {
    auto* t = new KernelTable[4];
    for (int32_t l = 0; l < 4; ++l) t[l] = KernelTableForLevel(static_cast<CpuLevel>(l));
    return t;
  }();
  const int32_t l = static_cast<int32_t>(level);
  return tables[l < 0 ? 0 : (l > 3 ? 3 : l)];
}
