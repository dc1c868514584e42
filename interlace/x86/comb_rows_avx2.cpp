// The comb counters' row kernels with 256-bit vectors.
#include "host/x86/lanes_avx2.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

void FillCombRowKernelsAvx2(KernelTable& table) {
  qv_simd::FillCombRowKernelsT<Avx2Lanes>(table);
}
