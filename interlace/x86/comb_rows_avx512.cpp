// The comb counters' row kernels with 512-bit vectors.
#include "host/x86/lanes_avx512.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

void FillCombRowKernelsAvx512(KernelTable& table) {
  qv_simd::FillCombRowKernelsT<Avx512Lanes>(table);
}
