// SPDX-License-Identifier: BSD-2-Clause
// 16-bit lanes in 256-bit vectors. Included only by the files built for
// AVX2; everything here has internal linkage, so no copy of it can stand in
// for another level's.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace quorvel {

namespace {

struct Avx2Lanes {
  using I = __m256i;
  static constexpr int kLanes = 16;

  static I Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }
  static void Store(int16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<I*>(p), v); }
  static I Zero() { return _mm256_setzero_si256(); }
  static I Ones() { return _mm256_set1_epi32(-1); }
  static I Set(int16_t v) { return _mm256_set1_epi16(v); }
  static I Add(I a, I b) { return _mm256_add_epi16(a, b); }
  static I Sub(I a, I b) { return _mm256_sub_epi16(a, b); }
  static I And(I a, I b) { return _mm256_and_si256(a, b); }
  static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static I CmpGt(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
  static I CmpEq(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
  static I Min(I a, I b) { return _mm256_min_epi16(a, b); }
  static I Max(I a, I b) { return _mm256_max_epi16(a, b); }
  // |a| with the 16-bit wrap: -32768 stays 0x8000.
  static I AbsWrap(I a) { return _mm256_abs_epi16(a); }
  static I SubsU(I a, I b) { return _mm256_subs_epu16(a, b); }
  static I MulhiU(I a, I b) { return _mm256_mulhi_epu16(a, b); }
  template <int n>
  static I Slli(I a) {
    return _mm256_slli_epi16(a, n);
  }
  template <int n>
  static I Srai(I a) {
    return _mm256_srai_epi16(a, n);
  }
  static bool Any(I mask) { return _mm256_movemask_epi8(mask) != 0; }
  static int32_t Sum(I v) {
    const I s = _mm256_madd_epi16(v, _mm256_set1_epi16(1));
    __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(t);
  }
};

}  // namespace

}  // namespace quorvel
