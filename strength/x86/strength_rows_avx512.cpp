// SPDX-License-Identifier: BSD-2-Clause
// The strength map's row kernels with 512-bit vectors.
#include <cstring>

#include "common/x86/lanes_avx512.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace quorvel {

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

// The bins (clamped luma >> 8) of 32 samples.
__m512i Bins(const int16_t* p) {
  const __m512i y = _mm512_loadu_si512(p);
  return _mm512_srli_epi16(
      _mm512_min_epi16(_mm512_max_epi16(y, _mm512_setzero_si512()), _mm512_set1_epi16(4095)), 8);
}

// The keys of sixteen blocks, one in each 32-bit lane: the bins of each pair
// of samples weighted by their place in the key and summed.
__m512i Keys(__m512i top, __m512i bottom) {
  return _mm512_add_epi32(_mm512_madd_epi16(top, _mm512_set1_epi32(1 | 16 << 16)),
                          _mm512_madd_epi16(bottom, _mm512_set1_epi32(256 | 4096 << 16)));
}

// Whether the bins of every one of sixteen blocks lie within `span`.
bool AllWithin(__m512i top, __m512i bottom, __m512i span) {
  __m512i low = _mm512_min_epi16(top, bottom), high = _mm512_max_epi16(top, bottom);
  low = _mm512_min_epi16(low, Swaps::Pairs(low));
  high = _mm512_max_epi16(high, Swaps::Pairs(high));
  return _mm512_cmpgt_epi16_mask(_mm512_sub_epi16(high, low), span) == 0;
}

// -1 in both 16-bit lanes of a block whose key is flat: bit key & 31 of
// dword key >> 5 of the table.
__m512i LookUp(const FlatKeys2x2& keys, __m512i key) {
  const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(key, 5), keys.bits, 4);
  const __m512i bit = _mm512_srlv_epi32(words, _mm512_and_si512(key, _mm512_set1_epi32(31)));
  return _mm512_movm_epi32(_mm512_test_epi32_mask(bit, _mm512_set1_epi32(1)));
}

void FlatRow2x2(const int16_t* top, const int16_t* bottom, int32_t width, const FlatKeys2x2& keys,
                int16_t* out) {
  const int32_t blocks = width / 2;
  int32_t b = 0;
  if (!keys.anyFlat) {
    for (; b + 16 <= blocks; b += 16) _mm512_storeu_si512(out + 2 * b, _mm512_setzero_si512());
  }
  // Sixteen blocks whose bins lie close enough together are flat without a
  // look-up (with a span of -1, no block is).
  const __m512i span = _mm512_set1_epi16(keys.flatSpan);
  for (; b + 16 <= blocks; b += 16) {
    const __m512i upper = Bins(top + 2 * b), lower = Bins(bottom + 2 * b);
    const __m512i flat =
        AllWithin(upper, lower, span) ? _mm512_set1_epi32(-1) : LookUp(keys, Keys(upper, lower));
    _mm512_storeu_si512(out + 2 * b, flat);
  }
  FlatRow2x2Scalar(top, bottom, keys, b, blocks, out);
  for (int32_t c = blocks * 2; c < width; ++c) out[c] = 0;
}

}  // namespace

void FillStrengthRowKernelsAvx512(StrengthKernels& table) {
  table.flatRow2x2 = FlatRow2x2;
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}

}  // namespace quorvel
