// The strength map's row kernels, SSE2 alone.
#include <cstring>

#include "host/x86/lanes_sse2.h"
#include "strength/strength_rows.h"
#include "strength/x86/strength_rows_simd.h"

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

// Eight luma samples of a row, clamped and binned, packed pairwise into
// 32-bit lanes: left | right << 4 in each.
__m128i PairBins(const int16_t* p) {
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  y = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(y, _mm_setzero_si128()), _mm_set1_epi16(4095)), 8);
  return _mm_and_si128(_mm_or_si128(y, _mm_srli_epi32(y, 12)), _mm_set1_epi32(0xFF));
}

// The keys of eight 2 x 2 blocks, in order.
__m128i Keys(const int16_t* top, const int16_t* bottom) {
  __m128i k[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i key =
        _mm_or_si128(PairBins(top + 8 * h), _mm_slli_epi32(PairBins(bottom + 8 * h), 8));
    // Keys reach 0xFFFF: sign-extend them so that the signed pack keeps their bits.
    k[h] = _mm_srai_epi32(_mm_slli_epi32(key, 16), 16);
  }
  return _mm_packs_epi32(k[0], k[1]);
}

void FlatRow2x2(const int16_t* top, const int16_t* bottom, int32_t width, const FlatKeys2x2& keys,
                int16_t* out) {
  const int32_t blocks = width / 2;
  const int32_t uniform = keys.uniform;
  int32_t b = 0;
  if (!keys.anyFlat) {
    for (; b + 8 <= blocks; b += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b), _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b + 8), _mm_setzero_si128());
    }
  }
  // Bit 2i of a mask stands for block i: one bit per block for each of its
  // two 16-bit lanes.
  const __m128i lowBlocks = _mm_setr_epi32(1, 1 << 2, 1 << 4, 1 << 6);
  const __m128i highBlocks = _mm_slli_epi32(lowBlocks, 8);
  alignas(16) uint16_t k[8];
  for (; b + 8 <= blocks; b += 8) {
    const __m128i key = Keys(top + 2 * b, bottom + 2 * b);
    // A block of one bin has a key of four equal nibbles.
    const __m128i oneBin = _mm_cmpeq_epi16(
        key, _mm_mullo_epi16(_mm_and_si128(key, _mm_set1_epi16(15)), _mm_set1_epi16(0x1111)));
    const uint32_t oneBinBlocks = static_cast<uint32_t>(_mm_movemask_epi8(oneBin)) & 0x5555u;
    // Blocks of one bin are all flat or all not, unless the table says
    // otherwise; the others are looked up.
    uint32_t flat = 0, lookups = 0x5555u;
    if (uniform >= 0) {
      flat = uniform ? oneBinBlocks : 0;
      lookups &= ~oneBinBlocks;
    }
    if (lookups) {
      _mm_store_si128(reinterpret_cast<__m128i*>(k), key);
      do {
        const int i = __builtin_ctz(lookups) >> 1;
        flat |= static_cast<uint32_t>(FlatKey2x2(keys, k[i])) << (2 * i);
        lookups &= lookups - 1;
      } while (lookups);
    }
    const __m128i m = _mm_set1_epi32(static_cast<int32_t>(flat));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b),
                     _mm_cmpeq_epi32(_mm_and_si128(m, lowBlocks), lowBlocks));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b + 8),
                     _mm_cmpeq_epi32(_mm_and_si128(m, highBlocks), highBlocks));
  }
  FlatRow2x2Scalar(top, bottom, keys, b, blocks, out);
  for (int32_t c = blocks * 2; c < width; ++c) out[c] = 0;
}

}  // namespace

void FillStrengthRowKernelsSse2(KernelTable& table) {
  table.flatRow2x2 = FlatRow2x2;
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}
