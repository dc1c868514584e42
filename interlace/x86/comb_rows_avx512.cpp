// SPDX-License-Identifier: BSD-2-Clause
// The comb counters' row kernels with 512-bit vectors.
#include "common/x86/lanes_avx512.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

namespace quorvel {

void FillCombRowKernelsAvx512(CombKernels& table) {
  qv_simd::FillCombRowKernelsT<Avx512Lanes>(table);
}

}  // namespace quorvel
