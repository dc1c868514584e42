// SPDX-License-Identifier: BSD-2-Clause
// Samples of eight YC pixels to and from 128-bit vectors of one sample with
// SSE2 alone. Without byte shuffles a sample is gathered by masks and two
// dword shuffles, and put back the same way in reverse. Included only by the
// files built for SSE2; everything here has internal linkage.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "common/frame.h"

namespace quorvel {

namespace {

// Eight pixels are three 16-byte blocks; their luma lies in 16-bit lanes 0,
// 3, 6 of the first, 1, 4, 7 of the second and 2, 5 of the third.
inline __m128i Lanes(int a, int b, int c) {
  const int16_t on = -1;
  return _mm_setr_epi16(a == 0 || b == 0 || c == 0 ? on : 0, a == 1 || b == 1 || c == 1 ? on : 0,
                        a == 2 || b == 2 || c == 2 ? on : 0, a == 3 || b == 3 || c == 3 ? on : 0,
                        a == 4 || b == 4 || c == 4 ? on : 0, a == 5 || b == 5 || c == 5 ? on : 0,
                        a == 6 || b == 6 || c == 6 ? on : 0, a == 7 || b == 7 || c == 7 ? on : 0);
}

inline __m128i LoadBlock(const YcPixel* p, int k) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
}

inline void StoreBlock(YcPixel* p, int k, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p) + k, v);
}

// The samples at lanes 0, 3, 6 of x0, 1, 4, 7 of x1 and 2, 5 of x2, in that
// order of position: the luma of eight pixels when x are their blocks.
inline __m128i Gather(__m128i x0, __m128i x1, __m128i x2) {
  // Lanes hold s0 s3 s6 s1 s4 s7 s2 s5.
  const __m128i t = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(x0, Lanes(0, 3, 6)), _mm_and_si128(x1, Lanes(1, 4, 7))),
      _mm_and_si128(x2, Lanes(2, 5, -1)));
  // Dwords (s0 s3) (s2 s5) (s4 s7) (s6 s1): the low halves are in order;
  // the high halves are one dword further on.
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i u = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 2, 3, 0));
  const __m128i v = _mm_shuffle_epi32(u, _MM_SHUFFLE(2, 1, 0, 3));
  return _mm_or_si128(_mm_and_si128(u, low), _mm_andnot_si128(low, v));
}

// The inverse of Gather: eight samples in order, at the lanes Gather takes
// them from (the other lanes hold samples too; mask them off).
inline __m128i Scatter(__m128i s) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i u = _mm_or_si128(
      _mm_and_si128(s, low), _mm_andnot_si128(low, _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 3, 2, 1))));
  return _mm_shuffle_epi32(u, _MM_SHUFFLE(1, 2, 3, 0));
}

inline __m128i LoadLuma(const YcPixel* p) {
  return Gather(LoadBlock(p, 0), LoadBlock(p, 1), LoadBlock(p, 2));
}

// cb lies one lane after luma and cr two: the blocks shifted along by one or
// two lanes put them where Gather takes luma from.
inline void LoadChroma(const YcPixel* p, __m128i& cb, __m128i& cr) {
  const __m128i b0 = LoadBlock(p, 0), b1 = LoadBlock(p, 1), b2 = LoadBlock(p, 2);
  cb = Gather(_mm_srli_si128(b0, 2), _mm_or_si128(_mm_srli_si128(b1, 2), _mm_slli_si128(b2, 14)),
              _mm_srli_si128(b2, 2));
  cr = Gather(_mm_or_si128(_mm_srli_si128(b0, 4), _mm_slli_si128(b1, 12)),
              _mm_or_si128(_mm_srli_si128(b1, 4), _mm_slli_si128(b2, 12)), _mm_srli_si128(b2, 4));
}

// Eight pixels' luma replaced: each block keeps its chroma lanes.
inline void StoreLuma(YcPixel* out, __m128i b0, __m128i b1, __m128i b2, __m128i luma) {
  const __m128i placed = Scatter(luma);
  const __m128i m0 = Lanes(0, 3, 6), m1 = Lanes(1, 4, 7), m2 = Lanes(2, 5, -1);
  StoreBlock(out, 0, _mm_or_si128(_mm_andnot_si128(m0, b0), _mm_and_si128(m0, placed)));
  StoreBlock(out, 1, _mm_or_si128(_mm_andnot_si128(m1, b1), _mm_and_si128(m1, placed)));
  StoreBlock(out, 2, _mm_or_si128(_mm_andnot_si128(m2, b2), _mm_and_si128(m2, placed)));
}

// lo < x < hi as one unsigned comparison, made signed by moving the range:
// x - (lo + 1) - 32768 < hi - lo - 1 - 32768, in wrapping 16-bit lanes.
inline __m128i Between(__m128i x, int32_t lo, int32_t hi) {
  const __m128i shifted = _mm_add_epi16(
      x, _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(-(lo + 1) - 32768))));
  return _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(hi - lo - 1 - 32768)), shifted);
}

// The skin bits of pixels p .. p + 7, bit i for pixel i.
inline uint32_t SkinBits(const YcPixel* p, __m128i y) {
  __m128i cb, cr;
  LoadChroma(p, cb, cr);
  const __m128i skin = _mm_and_si128(_mm_and_si128(Between(y, 1400, 3000), Between(cr, -50, 600)),
                                     Between(cb, -680, 280));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(skin, _mm_setzero_si128())));
}

}  // namespace

}  // namespace quorvel
