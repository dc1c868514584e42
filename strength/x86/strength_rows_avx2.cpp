// SPDX-License-Identifier: BSD-2-Clause
// The strength map's row kernels with 256-bit vectors.
#include <cstring>

#include "common/x86/lanes_avx2.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace quorvel {

namespace {

struct Swaps {
  static __m256i Pairs(__m256i v) {
    const __m256i m = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3,
                                       0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    return _mm256_shuffle_epi8(v, m);
  }
  static __m256i Dwords(__m256i v) { return _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static __m256i Qwords(__m256i v) { return _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); }
  static __m256i Interleave(__m256i bytes, __m256i counts) {
    return _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi32(0xFFFF)),
                           _mm256_slli_epi32(counts, 16));
  }
  // The first dword of each group of n lanes: four blocks of 4, two of 8.
  template <int n>
  static void Store(__m256i v, BlockBinRange* out) {
    if (n == 4) {
      const __m256i firsts =
          _mm256_permute4x64_epi64(_mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 0, 2, 0)), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(firsts));
    } else {
      const uint32_t a = static_cast<uint32_t>(_mm256_cvtsi256_si32(v));
      const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1)));
      std::memcpy(out, &a, 4);
      std::memcpy(out + 1, &b, 4);
    }
  }
};

void StrengthRow(const StrengthRowInput& in) {
  qv_simd::StrengthRowT<Avx2Lanes>(in);
}

void BlockBinRanges4(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Avx2Lanes, Swaps, 4>(rows, blocks, out);
}

void BlockBinRanges8(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Avx2Lanes, Swaps, 8>(rows, blocks, out);
}

// The bins (clamped luma >> 8) of sixteen samples.
__m256i Bins(const int16_t* p) {
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_srli_epi16(
      _mm256_min_epi16(_mm256_max_epi16(y, _mm256_setzero_si256()), _mm256_set1_epi16(4095)), 8);
}

// The keys of eight blocks, one in each 32-bit lane: the bins of each pair
// of samples weighted by their place in the key and summed.
__m256i Keys(__m256i top, __m256i bottom) {
  return _mm256_add_epi32(_mm256_madd_epi16(top, _mm256_set1_epi32(1 | 16 << 16)),
                          _mm256_madd_epi16(bottom, _mm256_set1_epi32(256 | 4096 << 16)));
}

// How far apart the bins of each of eight blocks lie, in both 16-bit lanes
// of its 32-bit lane.
__m256i Spans(__m256i top, __m256i bottom) {
  const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3,
                                        0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  __m256i low = _mm256_min_epi16(top, bottom), high = _mm256_max_epi16(top, bottom);
  low = _mm256_min_epi16(low, _mm256_shuffle_epi8(low, swap));
  high = _mm256_max_epi16(high, _mm256_shuffle_epi8(high, swap));
  return _mm256_sub_epi16(high, low);
}

// -1 in both 16-bit lanes of a block whose key is flat: bit key & 31 of
// dword key >> 5 of the table.
__m256i LookUp(const FlatKeys2x2& keys, __m256i key) {
  const __m256i words =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(keys.bits), _mm256_srli_epi32(key, 5), 4);
  const __m256i bit = _mm256_and_si256(
      _mm256_srlv_epi32(words, _mm256_and_si256(key, _mm256_set1_epi32(31))), _mm256_set1_epi32(1));
  return _mm256_cmpeq_epi32(bit, _mm256_set1_epi32(1));
}

void FlatRow2x2(const int16_t* top, const int16_t* bottom, int32_t width, const FlatKeys2x2& keys,
                int16_t* out) {
  const int32_t blocks = width / 2;
  int32_t b = 0;
  if (!keys.anyFlat) {
    for (; b + 16 <= blocks; b += 16) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * b), _mm256_setzero_si256());
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * b + 16), _mm256_setzero_si256());
    }
  }
  // Eight blocks whose bins lie close enough together are flat without a
  // look-up (with a span of -1, no block is).
  const __m256i span = _mm256_set1_epi16(keys.flatSpan);
  for (; b + 8 <= blocks; b += 8) {
    const __m256i upper = Bins(top + 2 * b), lower = Bins(bottom + 2 * b);
    const bool allFlat = !_mm256_movemask_epi8(_mm256_cmpgt_epi16(Spans(upper, lower), span));
    const __m256i flat = allFlat ? _mm256_set1_epi32(-1) : LookUp(keys, Keys(upper, lower));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * b), flat);
  }
  FlatRow2x2Scalar(top, bottom, keys, b, blocks, out);
  for (int32_t c = blocks * 2; c < width; ++c) out[c] = 0;
}

}  // namespace

void FillStrengthRowKernelsAvx2(StrengthKernels& table) {
  table.flatRow2x2 = FlatRow2x2;
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}

}  // namespace quorvel
