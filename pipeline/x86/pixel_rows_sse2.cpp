// SPDX-License-Identifier: BSD-2-Clause
// Rows of YC pixels to planes and back with SSE2 alone.
#include "pipeline/x86/pixel_rows_sse2.h"

#include <emmintrin.h>

#include "pipeline/pixel_rows.h"

namespace quorvel {

namespace {

// The histogram of clamped luma >> 8: the bins as bytes, then each bin's
// matches counted in byte lanes, eight bins a pass so that the counts stay
// in registers. A chunk is short enough that no byte count overflows.
void CountBins(const int16_t* luma, int32_t width, int32_t* histogram) {
  // One pass adds at most 1 to a byte lane for every 16 samples, so a full chunk leaves at most
  // 2048 / 16 = 128 in a lane, below the 255 a byte holds.
  constexpr int32_t kChunk = 2048;
  alignas(16) uint8_t bins[kChunk];
  int32_t c = 0;
  while (width - c >= 16) {
    // Whole vectors only: a width of 2100 gives chunks of 2048 and 48, and the last 4 samples go
    // to the loop at the end.
    const int32_t n = (width - c < kChunk ? width - c : kChunk) / 16 * 16;
    for (int32_t i = 0; i < n; i += 16) {
      __m128i y[2];
      for (int h = 0; h < 2; ++h) {
        y[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + c + i + 8 * h));
        // The clamp to 0 .. 4095 comes before the shift, so each sample yields a bin of 0 .. 15
        // and the pack to bytes below cannot saturate.
        y[h] = _mm_srli_epi16(
            _mm_min_epi16(_mm_max_epi16(y[h], _mm_setzero_si128()), _mm_set1_epi16(4095)), 8);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(bins + i), _mm_packus_epi16(y[0], y[1]));
    }
    for (int first = 0; first < 16; first += 8) {
      __m128i counts[8];
      for (__m128i& v : counts) v = _mm_setzero_si128();
      for (int32_t i = 0; i < n; i += 16) {
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(bins + i));
        // A matching byte compares to 0xFF, which is -1, so subtracting it adds one to that lane's
        // count.
        for (int k = 0; k < 8; ++k)
          counts[k] = _mm_sub_epi8(counts[k],
                                   _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(first + k))));
      }
      for (int k = 0; k < 8; ++k) {
        // The sum of absolute differences from zero adds up eight byte lanes in each 64-bit half;
        // both halves together are the bin's count for this chunk.
        const __m128i s = _mm_sad_epu8(counts[k], _mm_setzero_si128());
        histogram[first + k] +=
            static_cast<int32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
      }
    }
    c += n;
  }
  // Fewer than 16 samples are left, binned by the same clamp and shift. Like the chunks, they add
  // to what the histogram already holds.
  for (; c < width; ++c) {
    const int16_t y = luma[c];
    ++histogram[(y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8];
  }
}

void LumaOfRow(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram, uint8_t* skin) {
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m128i y = LoadLuma(in + c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + c), y);
    // c is a multiple of 8 here, so each group of eight pixels fills one whole byte of the skin
    // map.
    if (skin) skin[c / 8] = static_cast<uint8_t>(SkinBits(in + c, y));
  }
  // The scalar call gets no histogram because CountBins goes over the full width, tail included.
  // CountBins reads the luma back from the array, so it has to come last.
  LumaOfRowScalar(in, luma, c, width, nullptr, skin);
  if (histogram) CountBins(luma, width, histogram);
}

void ClampLumaRow(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                  int32_t width) {
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m128i y =
        _mm_min_epi16(_mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c)),
                                    _mm_setzero_si128()),
                      _mm_set1_epi16(4095));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), y);
    // Either double output may be null; with both null the widening is skipped.
    if (outAsDouble || outTimesR) {
      // Clamped luma is never negative: zero-extend.
      const __m128i lo = _mm_unpacklo_epi16(y, _mm_setzero_si128());
      const __m128i hi = _mm_unpackhi_epi16(y, _mm_setzero_si128());
      // The conversion to double takes only the low two dwords, so the upper two are shifted down
      // first. d[k] then holds pixels c + 2k and c + 2k + 1.
      const __m128d d[4] = {_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)),
                            _mm_cvtepi32_pd(hi), _mm_cvtepi32_pd(_mm_srli_si128(hi, 8))};
      for (int k = 0; k < 4; ++k) {
        if (outAsDouble) _mm_storeu_pd(outAsDouble + c + 2 * k, d[k]);
        if (outTimesR)
          _mm_storeu_pd(outTimesR + c + 2 * k, _mm_mul_pd(d[k], _mm_set1_pd(kWeightScale)));
      }
    }
  }
  ClampLumaRowScalar(in, out, outAsDouble, outTimesR, c, width);
}

void MergeLumaRow(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width) {
  int32_t c = 0;
  // The three blocks are loaded as arguments before StoreLuma writes any of them, so in this loop
  // out may be the same row as in.
  for (; c + 8 <= width; c += 8)
    StoreLuma(out + c, LoadBlock(in + c, 0), LoadBlock(in + c, 1), LoadBlock(in + c, 2),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + c)));
  MergeLumaRowScalar(luma, in, out, c, width);
}

void GreyRow(const int16_t* luma, YcPixel* out, int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  int32_t c = 0;
  // With zero blocks as the background, the chroma lanes StoreLuma keeps are all zero.
  for (; c + 8 <= width; c += 8)
    StoreLuma(out + c, zero, zero, zero,
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + c)));
  GreyRowScalar(luma, out, c, width);
}

void ClampInPlaceRow(YcPixel* row, const int16_t* raw, int32_t width) {
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + c));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(y, _mm_set1_epi16(4095)),
                                         _mm_cmpgt_epi16(_mm_setzero_si128(), y));
    // One sample outside 0 .. 4095, such as 4096 or -1, sends its whole group of eight to the
    // scalar rule; a group wholly in range is not written.
    if (_mm_movemask_epi8(outside)) ClampInPlaceRowScalar(row, raw, c, c + 8);
  }
  ClampInPlaceRowScalar(row, raw, c, width);
}

void HistogramRow(const int16_t* luma, int32_t width, int32_t* histogram) {
  CountBins(luma, width, histogram);
}

void SkinRow(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t width,
             uint8_t* skin) {
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + c));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + c));
    // Between excludes both ends, so luma passes from 1401 to 2999. The limits must stay equal to
    // those in SkinBits, or the planar and the packed paths would mark different pixels.
    const __m128i tone = _mm_and_si128(_mm_and_si128(Between(y, 1400, 3000), Between(r, -50, 600)),
                                       Between(b, -680, 280));
    // Packing turns each 16-bit mask into one byte and fills the upper eight with zeros, so the
    // mask fits in 8 bits, with bit i for pixel c + i.
    skin[c / 8] =
        static_cast<uint8_t>(_mm_movemask_epi8(_mm_packs_epi16(tone, _mm_setzero_si128())));
  }
  SkinRowScalar(luma, cb, cr, c, width, skin);
}

}  // namespace

// Sets these seven entries and leaves the rest of the table as it was.
void FillPixelRowKernelsSse2(PixelKernels& table) {
  table.lumaOfRow = LumaOfRow;
  table.clampLumaRow = ClampLumaRow;
  table.mergeLumaRow = MergeLumaRow;
  table.greyRow = GreyRow;
  table.clampInPlaceRow = ClampInPlaceRow;
  table.histogramRow = HistogramRow;
  table.skinRow = SkinRow;
}

}  // namespace quorvel
