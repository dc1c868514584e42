// The strength map's row kernels with 256-bit vectors.
#include "host/x86/lanes_avx2.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace {

void DarkMaskRow(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out) {
  qv_simd::DarkMaskRowT<Avx2Lanes>(luma, width, threshold, out);
}

void StrengthRow(const StrengthRowInput& in) {
  qv_simd::StrengthRowT<Avx2Lanes>(in);
}

// Sixteen luma samples of a row, clamped and binned, packed pairwise into
// 32-bit lanes: left | right << 4 in each.
__m256i PairBins(const int16_t* p) {
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  y = _mm256_srli_epi16(
      _mm256_min_epi16(_mm256_max_epi16(y, _mm256_setzero_si256()), _mm256_set1_epi16(4095)), 8);
  return _mm256_and_si256(_mm256_or_si256(y, _mm256_srli_epi32(y, 12)), _mm256_set1_epi32(0xFF));
}

void BlockBins2x2(const int16_t* top, const int16_t* bottom, int32_t blocks, uint16_t* keys) {
  int32_t b = 0;
  for (; b + 16 <= blocks; b += 16) {
    __m256i k[2];
    for (int h = 0; h < 2; ++h)
      k[h] = _mm256_or_si256(PairBins(top + 2 * b + 16 * h),
                             _mm256_slli_epi32(PairBins(bottom + 2 * b + 16 * h), 8));
    // The pack works within 128-bit halves; the permute puts the blocks back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(k[0], k[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + b), packed);
  }
  BlockBins2x2Scalar(top, bottom, b, blocks, keys);
}

}  // namespace

void FillStrengthRowKernelsAvx2(KernelTable& table) {
  table.darkMaskRow = DarkMaskRow;
  table.blockBins2x2 = BlockBins2x2;
  table.strengthRow = StrengthRow;
}
