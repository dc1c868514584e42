// SPDX-License-Identifier: BSD-2-Clause
// Four doubles a vector in 256-bit registers: the weighted kernel's
// arithmetic for the AVX2 rows and for the AVX-512 rows' four border
// columns. Included only by files built with AVX2 (or wider); the anonymous
// namespace keeps each file's copy its own.
#pragma once

#include <immintrin.h>

namespace quorvel {

namespace {

struct DoubleLanesAvx2 {
  using D = __m256d;
  using F = __m128;
  static constexpr int kLanes = 4;

  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D Set(double v) { return _mm256_set1_pd(v); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static D Abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // a x b + c for an exact a x b: one rounding, as the separate sum.
  static D MulAddExact(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
  // a + b and 1 - a on the multiply units, exact as a x 1 is.
  static D AddOnMul(D a, D b) { return _mm256_fmadd_pd(a, _mm256_set1_pd(1.0), b); }
  static D OneMinus(D a) { return _mm256_fnmadd_pd(a, _mm256_set1_pd(1.0), _mm256_set1_pd(1.0)); }
  // Rounds to single precision and back.
  static D ToFloat(D a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }
  static F ToSingle(D a) { return _mm256_cvtpd_ps(a); }
  static D ToDouble(F a) { return _mm256_cvtps_pd(a); }
  static F AddF(F a, F b) { return _mm_add_ps(a, b); }
};

}  // namespace

}  // namespace quorvel
