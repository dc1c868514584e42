// SPDX-License-Identifier: BSD-2-Clause
// The smoothing kernels with 256-bit vectors: four pixels a vector in
// double precision for the weighted mode, sixteen in 16-bit lanes for the
// threshold-average mode.
#include <immintrin.h>

#include <cstring>

#include "smoothing/smooth_rows.h"
#include "smoothing/x86/double_lanes_avx2.h"
#include "smoothing/x86/smooth_rows_simd.h"

namespace quorvel {

namespace {

struct Avx2 : DoubleLanesAvx2 {
  using I = __m256i;
  static constexpr int kGroups = 2;  // vectors whose chains overlap
  static constexpr bool kMasked = false;
  using Border = Avx2;
  static constexpr int kLanes16 = 16;

  static __m128i Load4(const int16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  // Whether the first `terms` ring terms of the step's eight pixels from c
  // (of the plain columns) are the pixel's own luma. Most noisy steps fail
  // at the first term.
  static bool FlatStep(const SmoothRowInput& in, int32_t c, int32_t count, int terms) {
    (void)count;  // always a whole step of 8
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.rows[0] + c));
    auto term = [&](int i) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.rows[qv_simd::kTerms[i].row] + c +
                                                              qv_simd::kTerms[i].offset));
    };
    if (!_mm_testc_si128(_mm_cmpeq_epi16(term(0), m), _mm_set1_epi32(-1))) return false;
    __m128i differ = _mm_setzero_si128();
    for (int i = 1; i < terms; ++i) differ = _mm_or_si128(differ, _mm_xor_si128(term(i), m));
    return _mm_testz_si128(differ, differ) != 0;
  }
  static D LoadStrength(const int16_t* p) {
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(Load4(p)));
  }
  static bool AnyPositive(D s) {
    return _mm256_movemask_pd(_mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_GT_OQ)) != 0;
  }
  static void CopyLuma(const int16_t* m, int16_t* out) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), Load4(m));
  }
  // The truncated q where the strength is positive, the pixel's luma elsewhere.
  static void StoreLuma(D q, const int16_t* s, const int16_t* m, int16_t* out) {
    const __m128i positive = _mm_cmpgt_epi32(_mm_cvtepi16_epi32(Load4(s)), _mm_setzero_si128());
    __m128i r = _mm_blendv_epi8(_mm_cvtepi16_epi32(Load4(m)), _mm256_cvttpd_epi32(q), positive);
    r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);  // the low 16 bits, not a saturated value
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(r, r));
  }

  static I LoadI(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }
  static void StoreI(int16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<I*>(p), v); }
  static I ZeroI() { return _mm256_setzero_si256(); }
  static I AddI(I a, I b) { return _mm256_add_epi16(a, b); }
  static I SubI(I a, I b) { return _mm256_sub_epi16(a, b); }
  static I AbsI(I a) { return _mm256_abs_epi16(a); }
  static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
  static I CmpGtI(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
  static I HalveI(I a) { return _mm256_srai_epi16(a, 1); }
  static bool AnyPositiveI(I s) {
    return _mm256_movemask_epi8(_mm256_cmpgt_epi16(s, _mm256_setzero_si256())) != 0;
  }

  // Sign-extends lanes 4g .. 4g + 3 of a vector of 16-bit lanes.
  static __m128i Widen(I v, int g) {
    const __m128i half = g < 2 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    return _mm_cvtepi16_epi32(g % 2 == 0 ? half : _mm_srli_si128(half, 8));
  }
  static __m128i WidenUnsigned(I v, int g) {
    const __m128i half = g < 2 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    return _mm_cvtepu16_epi32(g % 2 == 0 ? half : _mm_srli_si128(half, 8));
  }
  static I Narrow(const __m128i r[4]) {
    return _mm256_setr_m128i(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
  }

  // N = (4096 - min(S, 4096)) x coefficient, truncated; held within -1 ..
  // 4096, which accepts exactly the same differences (0 .. 4095).
  static I DifferenceLimits(I s, float coefficient) {
    const D coef = _mm256_set1_pd(static_cast<double>(coefficient));
    __m128i n[4];
    for (int g = 0; g < 4; ++g) {
      const __m128i s32 = _mm_min_epi32(Widen(s, g), _mm_set1_epi32(4096));
      D x = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(_mm_set1_epi32(4096), s32)), coef);
      x = _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-1.0)), _mm256_set1_pd(4096.0));
      n[g] = _mm256_cvttpd_epi32(x);
    }
    return Narrow(n);
  }

  // q = (sum / count) x f + M x g, truncated, where S > 0 and count > 0.
  static I ThresholdResult(I s, I m, I sum, I halves) {
    __m128i r[4];
    for (int g = 0; g < 4; ++g) {
      const __m128i s32 = Widen(s, g), m32 = Widen(m, g), h32 = Widen(halves, g);
      const D count = _mm256_mul_pd(_mm256_cvtepi32_pd(h32), _mm256_set1_pd(0.5));
      const D mean = _mm256_div_pd(_mm256_cvtepi32_pd(WidenUnsigned(sum, g)), count);
      const D f = _mm256_mul_pd(_mm256_cvtepi32_pd(s32), _mm256_set1_pd(1.0 / 4096.0));
      const D gm = _mm256_sub_pd(_mm256_set1_pd(1.0), f);
      const D q = _mm256_add_pd(_mm256_mul_pd(mean, f), _mm256_mul_pd(_mm256_cvtepi32_pd(m32), gm));
      const __m128i use = _mm_and_si128(_mm_cmpgt_epi32(s32, _mm_setzero_si128()),
                                        _mm_cmpgt_epi32(h32, _mm_setzero_si128()));
      r[g] = _mm_blendv_epi8(m32, _mm256_cvttpd_epi32(q), use);
    }
    return Narrow(r);
  }
};

}  // namespace

void FillSmoothRowKernelsAvx2(SmoothKernels& table) {
  qv_simd::FillSmoothRowKernelsT<Avx2>(table);
}

}  // namespace quorvel
