// SPDX-License-Identifier: BSD-2-Clause
// 16-bit lanes in 128-bit vectors, SSE2 alone. Included only by the files
// built for SSE2; everything here has internal linkage, so no copy of it can
// stand in for another level's.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace quorvel {

namespace {

struct Sse2Lanes {
  using I = __m128i;
  static constexpr int kLanes = 8;

  static I Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const I*>(p)); }
  static void Store(int16_t* p, I v) { _mm_storeu_si128(reinterpret_cast<I*>(p), v); }
  static I Zero() { return _mm_setzero_si128(); }
  static I Ones() { return _mm_set1_epi32(-1); }
  static I Set(int16_t v) { return _mm_set1_epi16(v); }
  static I Add(I a, I b) { return _mm_add_epi16(a, b); }
  static I Sub(I a, I b) { return _mm_sub_epi16(a, b); }
  static I And(I a, I b) { return _mm_and_si128(a, b); }
  static I Or(I a, I b) { return _mm_or_si128(a, b); }
  static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static I CmpGt(I a, I b) { return _mm_cmpgt_epi16(a, b); }
  static I CmpEq(I a, I b) { return _mm_cmpeq_epi16(a, b); }
  static I Min(I a, I b) { return _mm_min_epi16(a, b); }
  static I Max(I a, I b) { return _mm_max_epi16(a, b); }
  // |a| with the 16-bit wrap: -32768 stays 0x8000.
  static I AbsWrap(I a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
  static I SubsU(I a, I b) { return _mm_subs_epu16(a, b); }
  static I MulhiU(I a, I b) { return _mm_mulhi_epu16(a, b); }
  template <int n>
  static I Slli(I a) {
    return _mm_slli_epi16(a, n);
  }
  template <int n>
  static I Srai(I a) {
    return _mm_srai_epi16(a, n);
  }
  static bool Any(I mask) { return _mm_movemask_epi8(mask) != 0; }
  // The sum of the lanes, each taken as signed.
  static int32_t Sum(I v) {
    I s = _mm_madd_epi16(v, _mm_set1_epi16(1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
  }
};

}  // namespace

}  // namespace quorvel
