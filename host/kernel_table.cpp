#include "host/kernel_table.h"

#include "host/speed_options.h"
#include "interlace/comb_rows.h"
#include "pipeline/pixel_rows.h"
#include "smoothing/smooth_rows.h"
#include "strength/strength_rows.h"

KernelTable gKernels;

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
  // No kernel gains enough from 512-bit vectors to carry a version of its
  // own: an AVX-512 CPU runs the AVX2 kernels.
#endif
  return table;
}

void FillKernelTable() {
  gKernels = KernelTableForLevel(ActiveCpuLevel());
}

void EnsureKernelTable() {
  if (!gKernels.lumaOfRow) FillKernelTable();
}
