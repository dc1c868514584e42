// The comb counters' row kernels, SSE2 alone.
#include "host/x86/lanes_sse2.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

void FillCombRowKernelsSse2(KernelTable& table) {
  qv_simd::FillCombRowKernelsT<Sse2Lanes>(table);
}
