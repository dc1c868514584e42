// SPDX-License-Identifier: BSD-2-Clause
// The smoothing kernels with 128-bit vectors: two pixels a vector in double
// precision for the weighted mode, eight in 16-bit lanes for the
// threshold-average mode. SSE2 alone: the baseline of the 32-bit module.
#include <emmintrin.h>

#include <cstring>

#include "smoothing/smooth_rows.h"
#include "smoothing/x86/smooth_rows_simd.h"

namespace quorvel {

namespace {

struct Sse2 {
  using D = __m128d;
  using I = __m128i;
  static constexpr int kLanes = 2;
  static constexpr int kGroups = 2;  // vectors whose chains overlap
  static constexpr bool kMasked = false;
  using Border = Sse2;
  static constexpr int kLanes16 = 8;

  static D Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static D Set(double v) { return _mm_set1_pd(v); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm_div_pd(a, b); }
  static D Abs(D a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  // Without fused multiply-adds: the same values, as the products are exact.
  static D MulAddExact(D a, D b, D c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static D AddOnMul(D a, D b) { return _mm_add_pd(a, b); }
  static D OneMinus(D a) { return _mm_sub_pd(_mm_set1_pd(1.0), a); }
  // Rounds to single precision and back.
  static D ToFloat(D a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }
  using F = __m128;  // two lanes used
  static F ToSingle(D a) { return _mm_cvtpd_ps(a); }
  static D ToDouble(F a) { return _mm_cvtps_pd(a); }
  static F AddF(F a, F b) { return _mm_add_ps(a, b); }

  static __m128i Load2(const int16_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
  }
  static __m128i SignExtendLow(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
  static __m128i ZeroExtendLow(__m128i v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
  static __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }

  // Whether the first `terms` ring terms of the step's four pixels from c
  // (of the plain columns) are the pixel's own luma. Most noisy steps fail
  // at the first term.
  static bool FlatStep(const SmoothRowInput& in, int32_t c, int32_t count, int terms) {
    (void)count;  // always a whole step of 4
    auto load4 = [](const int16_t* p) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i m = load4(in.rows[0] + c);
    auto term = [&](int i) {
      return load4(in.rows[qv_simd::kTerms[i].row] + c + qv_simd::kTerms[i].offset);
    };
    if ((_mm_movemask_epi8(_mm_cmpeq_epi16(term(0), m)) & 0xFF) != 0xFF) return false;
    __m128i differ = _mm_setzero_si128();
    for (int i = 1; i < terms; ++i) differ = _mm_or_si128(differ, _mm_xor_si128(term(i), m));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(differ, _mm_setzero_si128())) == 0xFFFF;
  }
  static D LoadStrength(const int16_t* p) { return _mm_cvtepi32_pd(SignExtendLow(Load2(p))); }
  static bool AnyPositive(D s) { return _mm_movemask_pd(_mm_cmpgt_pd(s, _mm_setzero_pd())) != 0; }
  static void CopyLuma(const int16_t* m, int16_t* out) { std::memcpy(out, m, 2 * sizeof(int16_t)); }
  static void StoreLuma(D q, const int16_t* s, const int16_t* m, int16_t* out) {
    const __m128i positive = _mm_cmpgt_epi32(SignExtendLow(Load2(s)), _mm_setzero_si128());
    __m128i r = Select(positive, _mm_cvttpd_epi32(q), SignExtendLow(Load2(m)));
    r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);  // the low 16 bits, not a saturated value
    const int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(r, r));
    std::memcpy(out, &packed, sizeof packed);
  }

  static I LoadI(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const I*>(p)); }
  static void StoreI(int16_t* p, I v) { _mm_storeu_si128(reinterpret_cast<I*>(p), v); }
  static I ZeroI() { return _mm_setzero_si128(); }
  static I AddI(I a, I b) { return _mm_add_epi16(a, b); }
  static I SubI(I a, I b) { return _mm_sub_epi16(a, b); }
  // Differences of clamped luma never reach -32768.
  static I AbsI(I a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
  static I AndI(I a, I b) { return _mm_and_si128(a, b); }
  static I CmpGtI(I a, I b) { return _mm_cmpgt_epi16(a, b); }
  static I HalveI(I a) { return _mm_srai_epi16(a, 1); }
  static bool AnyPositiveI(I s) {
    return _mm_movemask_epi8(_mm_cmpgt_epi16(s, _mm_setzero_si128())) != 0;
  }

  // Lanes 2g, 2g + 1 as 32-bit integers in the low half.
  static __m128i Lanes(I v, int g) {
    switch (g) {
      case 0:
        return v;
      case 1:
        return _mm_srli_si128(v, 4);
      case 2:
        return _mm_srli_si128(v, 8);
      default:
        return _mm_srli_si128(v, 12);
    }
  }
  static __m128i Widen(I v, int g) { return SignExtendLow(Lanes(v, g)); }
  static __m128i WidenUnsigned(I v, int g) { return ZeroExtendLow(Lanes(v, g)); }
  // Packs the four pairs of 32-bit results (each in the low half) into 16-bit lanes.
  static I Narrow(const __m128i r[4]) {
    const __m128i lo = _mm_unpacklo_epi64(r[0], r[1]);
    const __m128i hi = _mm_unpacklo_epi64(r[2], r[3]);
    return _mm_packs_epi32(lo, hi);
  }

  static I DifferenceLimits(I s, float coefficient) {
    const D coef = _mm_set1_pd(static_cast<double>(coefficient));
    const __m128i cap = _mm_set1_epi32(4096);
    __m128i n[4];
    for (int g = 0; g < 4; ++g) {
      __m128i s32 = Widen(s, g);
      s32 = Select(_mm_cmpgt_epi32(s32, cap), cap, s32);
      D x = _mm_mul_pd(_mm_cvtepi32_pd(_mm_sub_epi32(cap, s32)), coef);
      x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-1.0)), _mm_set1_pd(4096.0));
      n[g] = _mm_cvttpd_epi32(x);
    }
    return Narrow(n);
  }

  static I ThresholdResult(I s, I m, I sum, I halves) {
    __m128i r[4];
    for (int g = 0; g < 4; ++g) {
      const __m128i s32 = Widen(s, g), m32 = Widen(m, g), h32 = Widen(halves, g);
      const D count = _mm_mul_pd(_mm_cvtepi32_pd(h32), _mm_set1_pd(0.5));
      const D mean = _mm_div_pd(_mm_cvtepi32_pd(WidenUnsigned(sum, g)), count);
      const D f = _mm_mul_pd(_mm_cvtepi32_pd(s32), _mm_set1_pd(1.0 / 4096.0));
      const D gm = _mm_sub_pd(_mm_set1_pd(1.0), f);
      const D q = _mm_add_pd(_mm_mul_pd(mean, f), _mm_mul_pd(_mm_cvtepi32_pd(m32), gm));
      const __m128i use = _mm_and_si128(_mm_cmpgt_epi32(s32, _mm_setzero_si128()),
                                        _mm_cmpgt_epi32(h32, _mm_setzero_si128()));
      r[g] = Select(use, _mm_cvttpd_epi32(q), m32);
    }
    return Narrow(r);
  }
};

}  // namespace

void FillSmoothRowKernelsSse2(SmoothKernels& table) {
  qv_simd::FillSmoothRowKernelsT<Sse2>(table);
}

}  // namespace quorvel
