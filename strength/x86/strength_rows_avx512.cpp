// The strength map's row kernels with 512-bit vectors: the strength rows and
// the bin ranges. The 2 x 2 flatness rows keep the AVX2 kernel: their table
// look-up is a gather, no faster in wider vectors.
#include <cstring>

#include "host/x86/lanes_avx512.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace {

struct Swaps {
  static __m512i Pairs(__m512i v) {
    const __m512i m =
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
    return _mm512_shuffle_epi8(v, m);
  }
  static __m512i Dwords(__m512i v) { return _mm512_shuffle_epi32(v, _MM_PERM_CDAB); }
  static __m512i Qwords(__m512i v) { return _mm512_shuffle_epi32(v, _MM_PERM_BADC); }
  static __m512i Interleave(__m512i bytes, __m512i counts) {
    return _mm512_or_si512(_mm512_and_si512(bytes, _mm512_set1_epi32(0xFFFF)),
                           _mm512_slli_epi32(counts, 16));
  }
  // The first dword of each group of n lanes: eight blocks of 4, four of 8.
  template <int n>
  static void Store(__m512i v, BlockBinRange* out) {
    const __m512i firsts =
        n == 4 ? _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0)
               : _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i picked = _mm512_permutexvar_epi32(firsts, v);
    if (n == 4)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(picked));
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_castsi512_si128(picked));
  }
};

void StrengthRow(const StrengthRowInput& in) {
  qv_simd::StrengthRowT<Avx512Lanes>(in);
}

void BlockBinRanges4(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Avx512Lanes, Swaps, 4>(rows, blocks, out);
}

void BlockBinRanges8(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Avx512Lanes, Swaps, 8>(rows, blocks, out);
}

}  // namespace

void FillStrengthRowKernelsAvx512(KernelTable& table) {
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}
