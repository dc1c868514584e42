// SPDX-License-Identifier: BSD-2-Clause
// The comb counters' row kernels with 256-bit vectors.
#include "common/x86/lanes_avx2.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

namespace quorvel {

void FillCombRowKernelsAvx2(CombKernels& table) {
  qv_simd::FillCombRowKernelsT<Avx2Lanes>(table);
}

}  // namespace quorvel
