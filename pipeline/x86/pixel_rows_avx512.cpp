// SPDX-License-Identifier: BSD-2-Clause
// Rows of YC pixels to planes and back with 512-bit vectors: 32 pixels are
// three vectors of 16-bit samples, and word permutes across two of them pick
// one sample out of every three or put one back. Last steps are masked.
#include <immintrin.h>

#include <cstring>

#include "pipeline/pixel_rows.h"

namespace quorvel {

namespace {

constexpr int32_t kStep = 32;  // pixels a step: 96 samples, three vectors

// Sample `s` of 32 pixels, word 3i + s of the three vectors: `low` picks the
// words of the first two (permutex2var), `high` those of the third, where
// `highLanes` is set.
struct PickTable {
  alignas(64) int16_t low[32];
  alignas(64) int16_t high[32];
  uint32_t highLanes;
};

constexpr PickTable MakePick(int s) {
  PickTable t{};
  for (int i = 0; i < 32; ++i) {
    const int w = 3 * i + s;
    if (w < 64) {
      t.low[i] = static_cast<int16_t>(w);
    } else {
      t.high[i] = static_cast<int16_t>(w - 64);
      t.highLanes |= 1u << i;
    }
  }
  return t;
}

// Where vector k's luma words come from in a row of 32 luma samples.
struct PlaceTable {
  alignas(64) int16_t from[3][32];
  uint32_t lanes[3];
};

constexpr PlaceTable MakePlace() {
  PlaceTable t{};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 32; ++j) {
      const int w = 32 * k + j;
      if (w % 3 == 0) {
        t.from[k][j] = static_cast<int16_t>(w / 3);
        t.lanes[k] |= 1u << j;
      }
    }
  return t;
}

constexpr PickTable kPickY = MakePick(0), kPickCb = MakePick(1), kPickCr = MakePick(2);
constexpr PlaceTable kPlaceY = MakePlace();

inline __m512i LoadTable(const int16_t* p) {
  return _mm512_load_si512(p);
}

inline __mmask32 FirstLanes(int32_t n) {
  return n <= 0 ? 0 : (n >= 32 ? ~0u : (1u << n) - 1);
}

// The three vectors of pixels p .. p + 31, of the first n pixels (n < 32,
// the rest zero) with the masked forms.
struct Pixels {
  __m512i v[3];
  __mmask32 mask[3];
};

inline Pixels LoadPixels(const YcPixel* p) {
  const auto* s = reinterpret_cast<const int16_t*>(p);
  return {{_mm512_loadu_si512(s), _mm512_loadu_si512(s + 32), _mm512_loadu_si512(s + 64)},
          {~0u, ~0u, ~0u}};
}

inline Pixels LoadPixelsMasked(const YcPixel* p, int32_t n) {
  const auto* s = reinterpret_cast<const int16_t*>(p);
  Pixels px;
  for (int k = 0; k < 3; ++k) {
    px.mask[k] = FirstLanes(3 * n - 32 * k);
    px.v[k] = _mm512_maskz_loadu_epi16(px.mask[k], s + 32 * k);
  }
  return px;
}

inline void StorePixels(YcPixel* p, const __m512i v[3], const __mmask32 mask[3]) {
  auto* s = reinterpret_cast<int16_t*>(p);
  for (int k = 0; k < 3; ++k) _mm512_mask_storeu_epi16(s + 32 * k, mask[k], v[k]);
}

inline __m512i Pick(const Pixels& px, const PickTable& t) {
  const __m512i low = _mm512_permutex2var_epi16(px.v[0], LoadTable(t.low), px.v[1]);
  return _mm512_mask_permutexvar_epi16(low, t.highLanes, LoadTable(t.high), px.v[2]);
}

// lo < x < hi as one unsigned comparison of x - (lo + 1), in wrapping lanes.
inline __mmask32 Between(__m512i x, int32_t lo, int32_t hi) {
  const __m512i shifted =
      _mm512_sub_epi16(x, _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(lo + 1))));
  return _mm512_cmplt_epu16_mask(shifted, _mm512_set1_epi16(static_cast<int16_t>(hi - lo - 1)));
}

inline uint32_t SkinBits(const Pixels& px, __m512i y) {
  return Between(y, 1400, 3000) & Between(Pick(px, kPickCr), -50, 600) &
         Between(Pick(px, kPickCb), -680, 280);
}

// The histogram of clamped luma >> 8: the bins as bytes, then each bin's
// matches counted in byte lanes, eight bins a pass so that the counts stay
// in registers. A chunk is short enough that no byte count overflows.
void CountBins(const int16_t* luma, int32_t width, int32_t* histogram) {
  constexpr int32_t kChunk = 4096;
  alignas(64) uint8_t bins[kChunk];
  for (int32_t c = 0; c < width; c += kChunk) {
    const int32_t n = width - c < kChunk ? width - c : kChunk;
    // Bytes beyond n hold a bin no sample has.
    for (int32_t i = 0; i < n; i += 32) {
      const __m512i y = _mm512_maskz_loadu_epi16(FirstLanes(n - i), luma + c + i);
      const __m512i b = _mm512_srli_epi16(
          _mm512_min_epi16(_mm512_max_epi16(y, _mm512_setzero_si512()), _mm512_set1_epi16(4095)),
          8);
      const __m256i bytes = _mm512_mask_cvtepi16_epi8(_mm256_set1_epi8(16), FirstLanes(n - i), b);
      _mm256_store_si256(reinterpret_cast<__m256i*>(bins + i), bytes);
    }
    const int32_t padded = (n + 63) / 64 * 64;
    if (padded > (n + 31) / 32 * 32) std::memset(bins + (n + 31) / 32 * 32, 16, 32);
    for (int first = 0; first < 16; first += 8) {
      __m512i counts[8];
      for (__m512i& v : counts) v = _mm512_setzero_si512();
      for (int32_t i = 0; i < padded; i += 64) {
        const __m512i b = _mm512_load_si512(bins + i);
        for (int k = 0; k < 8; ++k)
          counts[k] = _mm512_mask_sub_epi8(
              counts[k], _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(first + k))),
              counts[k], _mm512_set1_epi8(-1));
      }
      for (int k = 0; k < 8; ++k)
        histogram[first + k] += static_cast<int32_t>(
            _mm512_reduce_add_epi64(_mm512_sad_epu8(counts[k], _mm512_setzero_si512())));
    }
  }
}

void LumaOfRow(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram, uint8_t* skin) {
  int32_t c = 0;
  for (; c + kStep <= width; c += kStep) {
    const Pixels px = LoadPixels(in + c);
    const __m512i y = Pick(px, kPickY);
    _mm512_storeu_si512(luma + c, y);
    if (skin) {
      const uint32_t bits = SkinBits(px, y);
      std::memcpy(skin + c / 8, &bits, 4);
    }
  }
  if (c < width) {
    const int32_t n = width - c;
    const Pixels px = LoadPixelsMasked(in + c, n);
    const __m512i y = Pick(px, kPickY);
    _mm512_mask_storeu_epi16(luma + c, FirstLanes(n), y);
    if (skin) {
      const uint32_t bits = SkinBits(px, y) & FirstLanes(n);
      std::memcpy(skin + c / 8, &bits, static_cast<size_t>((n + 7) / 8));
    }
  }
  if (histogram) CountBins(luma, width, histogram);
}

// The clamp of up to 32 samples from c, as doubles and times kWeightScale
// where asked for.
inline void ClampStep(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                      int32_t c, __mmask32 lanes) {
  const __m512i y = _mm512_min_epi16(
      _mm512_max_epi16(_mm512_maskz_loadu_epi16(lanes, in + c), _mm512_setzero_si512()),
      _mm512_set1_epi16(4095));
  _mm512_mask_storeu_epi16(out + c, lanes, y);
  if (!outAsDouble && !outTimesR) return;
  for (int k = 0; k < 4; ++k) {
    const __m128i part = k == 0   ? _mm512_castsi512_si128(y)
                         : k == 1 ? _mm512_extracti32x4_epi32(y, 1)
                         : k == 2 ? _mm512_extracti32x4_epi32(y, 2)
                                  : _mm512_extracti32x4_epi32(y, 3);
    const __m512d d = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(part));
    const __mmask8 m = static_cast<__mmask8>(lanes >> (8 * k));
    if (outAsDouble) _mm512_mask_storeu_pd(outAsDouble + c + 8 * k, m, d);
    if (outTimesR)
      _mm512_mask_storeu_pd(outTimesR + c + 8 * k, m,
                            _mm512_mul_pd(d, _mm512_set1_pd(kWeightScale)));
  }
}

void ClampLumaRow(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                  int32_t width) {
  for (int32_t c = 0; c < width; c += kStep)
    ClampStep(in, out, outAsDouble, outTimesR, c, FirstLanes(width - c));
}

void MergeLumaRow(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width) {
  for (int32_t c = 0; c < width; c += kStep) {
    const int32_t n = width - c;
    Pixels px = n >= kStep ? LoadPixels(in + c) : LoadPixelsMasked(in + c, n);
    const __m512i y = _mm512_maskz_loadu_epi16(FirstLanes(n), luma + c);
    for (int k = 0; k < 3; ++k)
      px.v[k] =
          _mm512_mask_permutexvar_epi16(px.v[k], kPlaceY.lanes[k], LoadTable(kPlaceY.from[k]), y);
    StorePixels(out + c, px.v, px.mask);
  }
}

void GreyRow(const int16_t* luma, YcPixel* out, int32_t width) {
  for (int32_t c = 0; c < width; c += kStep) {
    const int32_t n = width - c;
    const __m512i y = _mm512_maskz_loadu_epi16(FirstLanes(n), luma + c);
    __m512i v[3];
    __mmask32 mask[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = _mm512_maskz_permutexvar_epi16(kPlaceY.lanes[k], LoadTable(kPlaceY.from[k]), y);
      mask[k] = FirstLanes(3 * n - 32 * k);
    }
    StorePixels(out + c, v, mask);
  }
}

void ClampInPlaceRow(YcPixel* row, const int16_t* raw, int32_t width) {
  for (int32_t c = 0; c < width; c += kStep) {
    const int32_t n = width - c;
    const __m512i y = _mm512_maskz_loadu_epi16(FirstLanes(n), raw + c);
    const __mmask32 outside = _mm512_cmpgt_epi16_mask(y, _mm512_set1_epi16(4095)) |
                              _mm512_cmplt_epi16_mask(y, _mm512_setzero_si512());
    if (outside) ClampInPlaceRowScalar(row, raw, c, n < kStep ? width : c + kStep);
  }
}

}  // namespace

void FillPixelRowKernelsAvx512(PixelKernels& table) {
  table.lumaOfRow = LumaOfRow;
  table.clampLumaRow = ClampLumaRow;
  table.mergeLumaRow = MergeLumaRow;
  table.greyRow = GreyRow;
  table.clampInPlaceRow = ClampInPlaceRow;
}

}  // namespace quorvel
