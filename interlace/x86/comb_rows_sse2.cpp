// SPDX-License-Identifier: BSD-2-Clause
// The comb counters' row kernels, SSE2 alone.
#include "common/x86/lanes_sse2.h"
#include "interlace/comb_rows.h"
#include "interlace/x86/comb_rows_simd.h"

namespace quorvel {

void FillCombRowKernelsSse2(CombKernels& table) {
  qv_simd::FillCombRowKernelsT<Sse2Lanes>(table);
}

}  // namespace quorvel
