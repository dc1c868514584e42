// SPDX-License-Identifier: BSD-2-Clause
// Samples of sixteen YC pixels to and from 256-bit vectors of one sample:
// byte shuffles pick one sample out of every three, blends put one back.
// Included only by the files built for AVX2; everything here has internal
// linkage.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "common/frame.h"

namespace quorvel {

namespace {

// Eight pixels are 48 bytes: three 16-byte blocks. Byte picks of each sample
// from each block (-1 leaves a zero), and the 16-bit lanes each block gets
// back from a row of one sample.
alignas(16) constexpr int8_t kPickY[3][16] = {
    {0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11}};
alignas(16) constexpr int8_t kPickCb[3][16] = {
    {2, 3, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, 4, 5, 10, 11, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 6, 7, 12, 13}};
alignas(16) constexpr int8_t kPickCr[3][16] = {
    {4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, 0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15}};
// Where each block's luma lanes come from in a row of eight luma samples.
alignas(16) constexpr int8_t kPlaceY[3][16] = {
    {0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1, 4, 5, -1, -1},
    {-1, -1, 6, 7, -1, -1, -1, -1, 8, 9, -1, -1, -1, -1, 10, 11},
    {-1, -1, -1, -1, 12, 13, -1, -1, -1, -1, 14, 15, -1, -1, -1, -1}};
constexpr int kLumaLanes[3] = {0x49, 0x92, 0x24};

inline __m256i Mask(const int8_t (&m)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}

// Block k of pixels 0..7 in the low half, of pixels 8..15 in the high half.
inline __m256i LoadBlock(const YcPixel* p, int k) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 48 + 16 * k)), 1);
}

inline void StoreBlock(YcPixel* p, int k, __m256i v) {
  auto* bytes = reinterpret_cast<uint8_t*>(p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * k), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 48 + 16 * k), _mm256_extracti128_si256(v, 1));
}

// One sample of sixteen pixels, in order.
inline __m256i Pick(const __m256i blocks[3], const int8_t (&picks)[3][16]) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(blocks[0], Mask(picks[0])),
                                         _mm256_shuffle_epi8(blocks[1], Mask(picks[1]))),
                         _mm256_shuffle_epi8(blocks[2], Mask(picks[2])));
}

// The cb and cr samples of pixels p .. p + 15.
inline void LoadChroma(const YcPixel* p, __m256i& cb, __m256i& cr) {
  const __m256i blocks[3] = {LoadBlock(p, 0), LoadBlock(p, 1), LoadBlock(p, 2)};
  cb = Pick(blocks, kPickCb);
  cr = Pick(blocks, kPickCr);
}

// lo < x < hi as one unsigned comparison, made signed by moving the range:
// x - (lo + 1) - 32768 < hi - lo - 1 - 32768, in wrapping 16-bit lanes.
inline __m256i Between(__m256i x, int32_t lo, int32_t hi) {
  const __m256i shifted = _mm256_add_epi16(
      x, _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(-(lo + 1) - 32768))));
  return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(hi - lo - 1 - 32768)), shifted);
}

// The skin bits of pixels p .. p + 15 whose blocks are given, bit i for pixel i.
inline uint32_t SkinBits(const __m256i blocks[3], __m256i y) {
  const __m256i skin = _mm256_and_si256(
      _mm256_and_si256(Between(y, 1400, 3000), Between(Pick(blocks, kPickCr), -50, 600)),
      Between(Pick(blocks, kPickCb), -680, 280));
  // The pack works within 128-bit halves: pixels 0..7 in bytes 0..7, 8..15 in 16..23.
  const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(skin, skin)));
  return (m & 0xFF) | ((m >> 8) & 0xFF00);
}

}  // namespace

}  // namespace quorvel
