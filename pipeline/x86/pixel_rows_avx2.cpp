// SPDX-License-Identifier: BSD-2-Clause
// Rows of YC pixels to planes and back with 256-bit vectors.
#include "pipeline/x86/pixel_rows_avx2.h"

#include <immintrin.h>

#include <cstring>

#include "pipeline/pixel_rows.h"

namespace quorvel {

namespace {

// The histogram of clamped luma >> 8: the bins as bytes, then each bin's
// matches counted in byte lanes, eight bins a pass so that the counts stay
// in registers. A chunk is short enough that no byte count overflows.
void CountBins(const int16_t* luma, int32_t width, int32_t* histogram) {
  // A chunk is 128 vectors of 32 bytes, so a byte lane counts to 128 at most. At 8192 samples a
  // lane could reach 256 and wrap to 0.
  constexpr int32_t kChunk = 4096;
  alignas(32) uint8_t bins[kChunk];
  int32_t c = 0;
  while (width - c >= 32) {
    // Whole vectors only: a width of 5000 gives chunks of 4096 and 896, and the scalar loop counts
    // the last 8.
    const int32_t n = (width - c < kChunk ? width - c : kChunk) / 32 * 32;
    for (int32_t i = 0; i < n; i += 32) {
      __m256i y[2];
      for (int h = 0; h < 2; ++h) {
        y[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + c + i + 16 * h));
        // The clamp has to come before the shift, which is a logical one: a negative sample would
        // turn into a large bin. Afterwards the values are 0..15, so the pack to bytes loses
        // nothing.
        y[h] = _mm256_srli_epi16(_mm256_min_epi16(_mm256_max_epi16(y[h], _mm256_setzero_si256()),
                                                  _mm256_set1_epi16(4095)),
                                 8);
      }
      // The pack interleaves the halves; a histogram has no order.
      _mm256_store_si256(reinterpret_cast<__m256i*>(bins + i), _mm256_packus_epi16(y[0], y[1]));
    }
    for (int first = 0; first < 16; first += 8) {
      __m256i counts[8];
      for (__m256i& v : counts) v = _mm256_setzero_si256();
      for (int32_t i = 0; i < n; i += 32) {
        const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bins + i));
        // A match compares as -1 in its byte, so subtracting the comparison adds one to the count.
        for (int k = 0; k < 8; ++k)
          counts[k] = _mm256_sub_epi8(
              counts[k], _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(first + k))));
      }
      for (int k = 0; k < 8; ++k) {
        // The sum of absolute differences from zero adds each group of eight byte counts into a
        // 64-bit lane, leaving four partial sums a bin.
        const __m256i sums = _mm256_sad_epu8(counts[k], _mm256_setzero_si256());
        const __m128i s =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        // The low 32 bits of each sum are enough, since a chunk adds no more than 4096 to a bin.
        histogram[first + k] +=
            static_cast<int32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
      }
    }
    c += n;
  }
  for (; c < width; ++c) {
    const int16_t y = luma[c];
    ++histogram[(y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8];
  }
}

void LumaOfRow(const YcPixel* in, int16_t* luma, int32_t width, int32_t* histogram, uint8_t* skin) {
  int32_t c = 0;
  if (skin) {
    for (; c + 16 <= width; c += 16) {
      // Sixteen pixels are 96 bytes, loaded as three vectors whose halves hold pixels 0..7 and
      // 8..15, the layout the byte picks expect.
      const __m256i blocks[3] = {LoadBlock(in + c, 0), LoadBlock(in + c, 1), LoadBlock(in + c, 2)};
      const __m256i y = Pick(blocks, kPickY);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + c), y);
      const uint16_t bits = static_cast<uint16_t>(SkinBits(blocks, y));
      // c is a multiple of 16, so the two bytes start on a byte boundary; the low byte comes first
      // in memory and holds pixels 0..7.
      std::memcpy(skin + c / 8, &bits, 2);
    }
  } else {
    for (; c + 16 <= width; c += 16) {
      const __m256i blocks[3] = {LoadBlock(in + c, 0), LoadBlock(in + c, 1), LoadBlock(in + c, 2)};
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + c), Pick(blocks, kPickY));
    }
  }
  // The tail gets no histogram because CountBins then counts the whole luma row; passing it here
  // would count the tail twice.
  LumaOfRowScalar(in, luma, c, width, nullptr, skin);
  if (histogram) CountBins(luma, width, histogram);
}

void ClampLumaRow(const int16_t* in, int16_t* out, double* outAsDouble, double* outTimesR,
                  int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i y = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + c)),
                         _mm256_setzero_si256()),
        _mm256_set1_epi16(4095));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), y);
    if (outAsDouble || outTimesR) {
      // Samples widen from 16 to 32 bits and then to doubles, low half first, so d[k] holds
      // columns c + 4k to c + 4k + 3.
      const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(y));
      const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(y, 1));
      const __m256d d[4] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(lo)),
                            _mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1)),
                            _mm256_cvtepi32_pd(_mm256_castsi256_si128(hi)),
                            _mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1))};
      for (int k = 0; k < 4; ++k) {
        if (outAsDouble) _mm256_storeu_pd(outAsDouble + c + 4 * k, d[k]);
        if (outTimesR)
          _mm256_storeu_pd(outTimesR + c + 4 * k,
                           _mm256_mul_pd(d[k], _mm256_set1_pd(kWeightScale)));
      }
    }
  }
  // Fewer than 16 columns are left, and the scalar loop multiplies by the same kWeightScale, so
  // the results don't depend on where the vectors stop.
  ClampLumaRowScalar(in, out, outAsDouble, outTimesR, c, width);
}

void MergeLumaRow(const int16_t* luma, const YcPixel* in, YcPixel* out, int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + c));
    // All three blocks are loaded before any is stored, which lets `out` be `in`.
    __m256i blocks[3] = {LoadBlock(in + c, 0), LoadBlock(in + c, 1), LoadBlock(in + c, 2)};
    const __m256i placed[3] = {_mm256_shuffle_epi8(y, Mask(kPlaceY[0])),
                               _mm256_shuffle_epi8(y, Mask(kPlaceY[1])),
                               _mm256_shuffle_epi8(y, Mask(kPlaceY[2]))};
    // The blend takes its lanes as a compile-time constant, applied to both halves alike. 0x49 is
    // lanes 0, 3 and 6, the y of pixels 0, 1 and 2 in block 0; the other lanes keep their chroma.
    blocks[0] = _mm256_blend_epi16(blocks[0], placed[0], kLumaLanes[0]);
    blocks[1] = _mm256_blend_epi16(blocks[1], placed[1], kLumaLanes[1]);
    blocks[2] = _mm256_blend_epi16(blocks[2], placed[2], kLumaLanes[2]);
    for (int k = 0; k < 3; ++k) StoreBlock(out + c, k, blocks[k]);
  }
  MergeLumaRowScalar(luma, in, out, c, width);
}

void GreyRow(const int16_t* luma, YcPixel* out, int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + c));
    // The -1 entries of kPlaceY leave zero bytes, so cb and cr come out 0 without a blend.
    for (int k = 0; k < 3; ++k) StoreBlock(out + c, k, _mm256_shuffle_epi8(y, Mask(kPlaceY[k])));
  }
  GreyRowScalar(luma, out, c, width);
}

void ClampInPlaceRow(YcPixel* row, const int16_t* raw, int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + c));
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(y, _mm256_set1_epi16(4095)),
                                            _mm256_cmpgt_epi16(_mm256_setzero_si256(), y));
    // One sample out of range sends its whole group to the scalar loop, which tests each sample
    // again and stores only those that change. A group within range is not written at all.
    if (_mm256_movemask_epi8(outside)) ClampInPlaceRowScalar(row, raw, c, c + 16);
  }
  ClampInPlaceRowScalar(row, raw, c, width);
}

void HistogramRow(const int16_t* luma, int32_t width, int32_t* histogram) {
  CountBins(luma, width, histogram);
}

void SkinRow(const int16_t* luma, const int16_t* cb, const int16_t* cr, int32_t width,
             uint8_t* skin) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + c));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + c));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + c));
    // Each comparison gives all ones or all zeros in a 16-bit lane, so the saturating pack turns
    // them into bytes of -1 or 0 and the mask gets one bit a byte.
    const __m256i tone = _mm256_and_si256(
        _mm256_and_si256(Between(y, 1400, 3000), Between(r, -50, 600)), Between(b, -680, 280));
    // The pack works within 128-bit halves: pixels 0..7 in bytes 0..7, 8..15 in 16..23.
    const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(tone, tone)));
    // Bits 8..15 of m repeat pixels 0..7 and are dropped. Pixel 9 sits in byte 17, and the shift
    // by 8 brings its bit to 9.
    const uint16_t bits = static_cast<uint16_t>((m & 0xFF) | ((m >> 8) & 0xFF00));
    std::memcpy(skin + c / 8, &bits, 2);
  }
  // The multiple of 8 the scalar version needs holds, as c is a multiple of 16. With width 20 it
  // starts at 16 and writes byte 2 with four bits.
  SkinRowScalar(luma, cb, cr, c, width, skin);
}

}  // namespace

// Replaces all seven entries. The AVX-512 fill sets five, so on a table filled here first,
// histogramRow and skinRow stay these.
void FillPixelRowKernelsAvx2(PixelKernels& table) {
  table.lumaOfRow = LumaOfRow;
  table.clampLumaRow = ClampLumaRow;
  table.mergeLumaRow = MergeLumaRow;
  table.greyRow = GreyRow;
  table.clampInPlaceRow = ClampInPlaceRow;
  table.histogramRow = HistogramRow;
  table.skinRow = SkinRow;
}

}  // namespace quorvel
