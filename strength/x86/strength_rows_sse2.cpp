// SPDX-License-Identifier: BSD-2-Clause
// The strength map's row kernels, SSE2 alone.
#include <cstring>

#include "common/x86/lanes_sse2.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

namespace quorvel {

namespace {

struct Swaps {
  static __m128i Pairs(__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)),
                               _MM_SHUFFLE(2, 3, 0, 1));
  }
  static __m128i Dwords(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static __m128i Qwords(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); }
  static __m128i Interleave(__m128i bytes, __m128i counts) {
    return _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(counts, 16));
  }
  // The first dword of each group of n lanes: two blocks of 4, one of 8.
  template <int n>
  static void Store(__m128i v, BlockBinRange* out) {
    if (n == 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 0, 2, 0)));
    } else {
      const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
      std::memcpy(out, &a, 4);
    }
  }
};

void StrengthRow(const StrengthRowInput& in) {
  qv_simd::StrengthRowT<Sse2Lanes>(in);
}

void BlockBinRanges4(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Sse2Lanes, Swaps, 4>(rows, blocks, out);
}

void BlockBinRanges8(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  qv_simd::BlockBinRangesT<Sse2Lanes, Swaps, 8>(rows, blocks, out);
}

// The bins (clamped luma >> 8) of eight samples.
__m128i Bins(const int16_t* p) {
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(y, _mm_setzero_si128()), _mm_set1_epi16(4095)),
                        8);
}

// The keys of four blocks, one in each 32-bit lane.
__m128i Keys(__m128i top, __m128i bottom) {
  return _mm_add_epi32(_mm_madd_epi16(top, _mm_set1_epi32(1 | 16 << 16)),
                       _mm_madd_epi16(bottom, _mm_set1_epi32(256 | 4096 << 16)));
}

// How far apart the bins of each of four blocks lie, in both 16-bit lanes of
// its 32-bit lane.
__m128i Spans(__m128i top, __m128i bottom) {
  auto swap = [](__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)),
                               _MM_SHUFFLE(2, 3, 0, 1));
  };
  __m128i low = _mm_min_epi16(top, bottom), high = _mm_max_epi16(top, bottom);
  low = _mm_min_epi16(low, swap(low));
  high = _mm_max_epi16(high, swap(high));
  return _mm_sub_epi16(high, low);
}

void FlatRow2x2(const int16_t* top, const int16_t* bottom, int32_t width, const FlatKeys2x2& keys,
                int16_t* out) {
  const int32_t blocks = width / 2;
  int32_t b = 0;
  if (!keys.anyFlat) {
    for (; b + 4 <= blocks; b += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b), _mm_setzero_si128());
  }
  // Blocks whose bins lie close enough together are flat without a look-up
  // (with a span of -1, no block is); the others are looked up one by one.
  const __m128i span = _mm_set1_epi16(keys.flatSpan);
  alignas(16) uint32_t k[4];
  for (; b + 4 <= blocks; b += 4) {
    const __m128i upper = Bins(top + 2 * b), lower = Bins(bottom + 2 * b);
    // Bits 4i to 4i + 3 stand for block i.
    uint32_t lookups =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(Spans(upper, lower), span)));
    uint32_t flat = ~lookups & 0xFFFFu;
    if (lookups) {
      _mm_store_si128(reinterpret_cast<__m128i*>(k), Keys(upper, lower));
      do {
        const int i = __builtin_ctz(lookups) >> 2;
        if (FlatKey2x2(keys, static_cast<uint16_t>(k[i]))) flat |= 0xFu << (4 * i);
        lookups &= ~(0xFu << (4 * i));
      } while (lookups);
    }
    const __m128i bits = _mm_setr_epi32(0xF, 0xF0, 0xF00, 0xF000);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + 2 * b),
        _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(flat)), bits), bits));
  }
  FlatRow2x2Scalar(top, bottom, keys, b, blocks, out);
  for (int32_t c = blocks * 2; c < width; ++c) out[c] = 0;
}

}  // namespace

void FillStrengthRowKernelsSse2(StrengthKernels& table) {
  table.flatRow2x2 = FlatRow2x2;
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}

}  // namespace quorvel
