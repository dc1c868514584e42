// SPDX-License-Identifier: BSD-2-Clause
// The smoothing kernels with 512-bit vectors: eight pixels a vector in
// double precision for the weighted mode, thirty-two in 16-bit lanes for the
// threshold-average mode; the last step of a row masked.
#include <immintrin.h>

#include <cstring>

#include "smoothing/smooth_rows.h"
#include "smoothing/x86/double_lanes_avx2.h"
#include "smoothing/x86/smooth_rows_simd.h"

namespace quorvel {

namespace {

// The four border columns in 256-bit vectors.
using Avx512Border = DoubleLanesAvx2;

struct Avx512 {
  using D = __m512d;
  using F = __m256;
  using I = __m512i;
  using Mask = __mmask8;
  using Mask16 = __mmask32;
  using Border = Avx512Border;
  static constexpr int kLanes = 8;
  // Vectors whose chains overlap: two, in 32-bit code with its 8 registers
  // (make bench-wine) and in 64-bit code too, where the conversions and
  // multiplies of the 5x5 ring's terms, not the chains' latency, bound a
  // step: a third vector only spilled more and ran the 5x5 rows 3 to 10 %
  // slower. The 3x3 ring alone, with a third of the terms, keeps three.
  static constexpr int kGroups = 2;
  static constexpr int kGroups3x3 = sizeof(void*) == 4 ? 2 : 3;
  static constexpr bool kMasked = true;
  // The most pixels FlatStep tests at once: 32 lanes of 16 bits.
  static constexpr int kFlatLanes = 32;
  static constexpr int kLanes16 = 32;

  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D Set(double v) { return _mm512_set1_pd(v); }
  static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm512_div_pd(a, b); }
  static D Abs(D a) { return _mm512_abs_pd(a); }
  // a x b + c for an exact a x b: one rounding, as the separate sum.
  static D MulAddExact(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  // a + b and 1 - a on the multiply units, exact as a x 1 is.
  static D AddOnMul(D a, D b) { return _mm512_fmadd_pd(a, _mm512_set1_pd(1.0), b); }
  static D OneMinus(D a) { return _mm512_fnmadd_pd(a, _mm512_set1_pd(1.0), _mm512_set1_pd(1.0)); }
  // Rounds to single precision and back.
  static D ToFloat(D a) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(a)); }
  static F ToSingle(D a) { return _mm512_cvtpd_ps(a); }
  static D ToDouble(F a) { return _mm512_cvtps_pd(a); }
  static F AddF(F a, F b) { return _mm256_add_ps(a, b); }

  static Mask FirstLanes(int32_t n) { return static_cast<Mask>((1u << n) - 1); }
  static Mask16 FirstLanes16(int32_t n) {
    return static_cast<Mask16>(n >= 32 ? ~0u : (1u << n) - 1);
  }
  static D LoadMasked(const double* p, Mask k) { return _mm512_maskz_loadu_pd(k, p); }

  // Whether the first `terms` ring terms of pixels c .. c + count - 1 (at
  // most 32, of the plain columns) are the pixel's own luma. Most noisy
  // steps fail at the first term.
  static bool FlatStep(const SmoothRowInput& in, int32_t c, int32_t count, int terms) {
    const __mmask32 lanes = FirstLanes16(count);
    const __m512i m = _mm512_maskz_loadu_epi16(lanes, in.rows[0] + c);
    auto term = [&](int i) {
      return _mm512_maskz_loadu_epi16(
          lanes, in.rows[qv_simd::kTerms[i].row] + c + qv_simd::kTerms[i].offset);
    };
    if (_mm512_cmpneq_epi16_mask(term(0), m)) return false;
    __m512i differ = _mm512_setzero_si512();
    for (int i = 1; i < terms; ++i) differ = _mm512_or_si512(differ, _mm512_xor_si512(term(i), m));
    return _mm512_test_epi16_mask(differ, differ) == 0;
  }

  static __m128i Load8(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static D LoadStrength(const int16_t* p) {
    return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(Load8(p)));
  }
  static D LoadStrengthMasked(const int16_t* p, Mask k) {
    return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(_mm_maskz_loadu_epi16(k, p)));
  }
  static bool AnyPositive(D s) {
    return _mm512_cmp_pd_mask(s, _mm512_setzero_pd(), _CMP_GT_OQ) != 0;
  }
  static void CopyLuma(const int16_t* m, int16_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Load8(m));
  }
  static void CopyLumaMasked(const int16_t* m, int16_t* out, Mask k) {
    _mm_mask_storeu_epi16(out, k, _mm_maskz_loadu_epi16(k, m));
  }
  // The truncated q where the strength is positive, the pixel's luma elsewhere.
  static __m128i Luma(D q, __m128i s, __m128i m) {
    const __mmask8 positive = _mm_cmpgt_epi16_mask(s, _mm_setzero_si128());
    return _mm_mask_blend_epi16(positive, m, _mm256_cvtepi32_epi16(_mm512_cvttpd_epi32(q)));
  }
  static void StoreLuma(D q, const int16_t* s, const int16_t* m, int16_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Luma(q, Load8(s), Load8(m)));
  }
  static void StoreLumaMasked(D q, const int16_t* s, const int16_t* m, int16_t* out, Mask k) {
    _mm_mask_storeu_epi16(out, k,
                          Luma(q, _mm_maskz_loadu_epi16(k, s), _mm_maskz_loadu_epi16(k, m)));
  }

  static I LoadI(const int16_t* p) { return _mm512_loadu_si512(p); }
  static void StoreI(int16_t* p, I v) { _mm512_storeu_si512(p, v); }
  static I LoadIMasked(const int16_t* p, Mask16 k) { return _mm512_maskz_loadu_epi16(k, p); }
  static void StoreIMasked(int16_t* p, I v, Mask16 k) { _mm512_mask_storeu_epi16(p, k, v); }
  static I ZeroI() { return _mm512_setzero_si512(); }
  static I AddI(I a, I b) { return _mm512_add_epi16(a, b); }
  static I SubI(I a, I b) { return _mm512_sub_epi16(a, b); }
  static I AbsI(I a) { return _mm512_abs_epi16(a); }
  static I AndI(I a, I b) { return _mm512_and_si512(a, b); }
  static I CmpGtI(I a, I b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
  static I HalveI(I a) { return _mm512_srai_epi16(a, 1); }
  static bool AnyPositiveI(I s) { return _mm512_cmpgt_epi16_mask(s, _mm512_setzero_si512()) != 0; }

  // Lanes 8g .. 8g + 7 of a vector of 16-bit lanes.
  static __m128i Quarter(I v, int g) {
    switch (g) {
      case 0:
        return _mm512_castsi512_si128(v);
      case 1:
        return _mm512_extracti32x4_epi32(v, 1);
      case 2:
        return _mm512_extracti32x4_epi32(v, 2);
      default:
        return _mm512_extracti32x4_epi32(v, 3);
    }
  }
  static I Narrow(const __m256i r[4]) {
    const __m256i lo =
        _mm256_setr_m128i(_mm256_cvtsepi32_epi16(r[0]), _mm256_cvtsepi32_epi16(r[1]));
    const __m256i hi =
        _mm256_setr_m128i(_mm256_cvtsepi32_epi16(r[2]), _mm256_cvtsepi32_epi16(r[3]));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
  }

  // N = (4096 - min(S, 4096)) x coefficient, truncated; held within -1 ..
  // 4096, which accepts exactly the same differences (0 .. 4095).
  static I DifferenceLimits(I s, float coefficient) {
    const D coef = _mm512_set1_pd(static_cast<double>(coefficient));
    __m256i n[4];
    for (int g = 0; g < 4; ++g) {
      const __m256i s32 =
          _mm256_min_epi32(_mm256_cvtepi16_epi32(Quarter(s, g)), _mm256_set1_epi32(4096));
      D x = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_sub_epi32(_mm256_set1_epi32(4096), s32)), coef);
      x = _mm512_min_pd(_mm512_max_pd(x, _mm512_set1_pd(-1.0)), _mm512_set1_pd(4096.0));
      n[g] = _mm512_cvttpd_epi32(x);
    }
    return Narrow(n);
  }

  // q = (sum / count) x f + M x g, truncated, where S > 0 and count > 0.
  static I ThresholdResult(I s, I m, I sum, I halves) {
    __m256i r[4];
    for (int g = 0; g < 4; ++g) {
      const __m256i s32 = _mm256_cvtepi16_epi32(Quarter(s, g));
      const __m256i m32 = _mm256_cvtepi16_epi32(Quarter(m, g));
      const __m256i h32 = _mm256_cvtepi16_epi32(Quarter(halves, g));
      const D count = _mm512_mul_pd(_mm512_cvtepi32_pd(h32), _mm512_set1_pd(0.5));
      const D mean =
          _mm512_div_pd(_mm512_cvtepi32_pd(_mm256_cvtepu16_epi32(Quarter(sum, g))), count);
      const D f = _mm512_mul_pd(_mm512_cvtepi32_pd(s32), _mm512_set1_pd(1.0 / 4096.0));
      const D gm = _mm512_sub_pd(_mm512_set1_pd(1.0), f);
      const D q = _mm512_add_pd(_mm512_mul_pd(mean, f), _mm512_mul_pd(_mm512_cvtepi32_pd(m32), gm));
      const __mmask8 use = _mm256_cmpgt_epi32_mask(s32, _mm256_setzero_si256()) &
                           _mm256_cmpgt_epi32_mask(h32, _mm256_setzero_si256());
      r[g] = _mm256_mask_blend_epi32(use, m32, _mm512_cvttpd_epi32(q));
    }
    return Narrow(r);
  }
};

}  // namespace

void FillSmoothRowKernelsAvx512(SmoothKernels& table) {
  qv_simd::FillSmoothRowKernelsT<Avx512>(table);
}

}  // namespace quorvel
