// SPDX-License-Identifier: BSD-2-Clause
// 16-bit lanes in 512-bit vectors (AVX-512 F and BW). Included only by the
// files built for AVX-512; everything here has internal linkage, so no copy
// of it can stand in for another level's. Comparisons give vectors of all
// ones or zeros, as the narrower levels' do.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace quorvel {

namespace {

struct Avx512Lanes {
  using I = __m512i;
  static constexpr int kLanes = 32;

  static I Load(const int16_t* p) { return _mm512_loadu_si512(p); }
  static void Store(int16_t* p, I v) { _mm512_storeu_si512(p, v); }
  static I Zero() { return _mm512_setzero_si512(); }
  static I Ones() { return _mm512_set1_epi32(-1); }
  static I Set(int16_t v) { return _mm512_set1_epi16(v); }
  static I Add(I a, I b) { return _mm512_add_epi16(a, b); }
  static I Sub(I a, I b) { return _mm512_sub_epi16(a, b); }
  static I And(I a, I b) { return _mm512_and_si512(a, b); }
  static I Or(I a, I b) { return _mm512_or_si512(a, b); }
  static I AndNot(I a, I b) { return _mm512_andnot_si512(a, b); }  // ~a & b
  static I CmpGt(I a, I b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
  static I CmpEq(I a, I b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
  static I Min(I a, I b) { return _mm512_min_epi16(a, b); }
  static I Max(I a, I b) { return _mm512_max_epi16(a, b); }
  // |a| with the 16-bit wrap: -32768 stays 0x8000.
  static I AbsWrap(I a) { return _mm512_abs_epi16(a); }
  static I SubsU(I a, I b) { return _mm512_subs_epu16(a, b); }
  static I MulhiU(I a, I b) { return _mm512_mulhi_epu16(a, b); }
  template <int n>
  static I Slli(I a) {
    return _mm512_slli_epi16(a, n);
  }
  template <int n>
  static I Srai(I a) {
    return _mm512_srai_epi16(a, n);
  }
  // Lane i kept where bit i of `bits` is 0.
  static I ZeroWhereBits(I v, uint32_t bits) { return _mm512_maskz_mov_epi16(~bits, v); }
  static bool Any(I mask) { return _mm512_test_epi16_mask(mask, mask) != 0; }
  static int32_t Sum(I v) { return _mm512_reduce_add_epi32(_mm512_madd_epi16(v, Set(1))); }
};

}  // namespace

}  // namespace quorvel
