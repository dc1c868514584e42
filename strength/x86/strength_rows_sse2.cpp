// The strength map's row kernels, SSE2 alone.
#include "host/x86/lanes_sse2.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace {

void DarkMaskRow(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out) {
  qv_simd::DarkMaskRowT<Sse2Lanes>(luma, width, threshold, out);
}

void StrengthRow(const StrengthRowInput& in) {
  qv_simd::StrengthRowT<Sse2Lanes>(in);
}

// Eight luma samples of a row, clamped and binned, packed pairwise into
// 32-bit lanes: left | right << 4 in each.
__m128i PairBins(const int16_t* p) {
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  y = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(y, _mm_setzero_si128()), _mm_set1_epi16(4095)), 8);
  return _mm_and_si128(_mm_or_si128(y, _mm_srli_epi32(y, 12)), _mm_set1_epi32(0xFF));
}

void BlockBins2x2(const int16_t* top, const int16_t* bottom, int32_t blocks, uint16_t* keys) {
  int32_t b = 0;
  for (; b + 8 <= blocks; b += 8) {
    __m128i k[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i key = _mm_or_si128(PairBins(top + 2 * b + 8 * h),
                                       _mm_slli_epi32(PairBins(bottom + 2 * b + 8 * h), 8));
      // Keys reach 0xFFFF: sign-extend them so that the signed pack keeps their bits.
      k[h] = _mm_srai_epi32(_mm_slli_epi32(key, 16), 16);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + b), _mm_packs_epi32(k[0], k[1]));
  }
  BlockBins2x2Scalar(top, bottom, b, blocks, keys);
}

}  // namespace

void FillStrengthRowKernelsSse2(KernelTable& table) {
  table.darkMaskRow = DarkMaskRow;
  table.blockBins2x2 = BlockBins2x2;
  table.strengthRow = StrengthRow;
}
