// SPDX-License-Identifier: BSD-2-Clause
// The fast converter: a loop made for each layout (sample size, chroma
// subsampling, mono), everything known per row taken out of the pixel loop,
// chroma converted once per chroma sample, and on x86 SSE2 code (every
// x86-64 processor has it) for the common 8-bit layouts to the filter and
// for the way back at bit depths to 12 (a view's luma to 13). The plain
// loops do the rest: other layouts, row ends, other processors.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "picture/sample_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_CONVERSION_SSE2 1
#else
#define QV_CONVERSION_SSE2 0
#endif

namespace quorvel {

namespace {

// Pixels are written as 64-bit words and samples read as 16-bit words in
// the machine's byte order, which must be the pictures'.
static_assert(std::endian::native == std::endian::little, "samples are stored little-endian");

// Samples in memory: one byte, or two little-endian bytes.
struct Byte {
  static uint32_t Get(const uint8_t* plane, size_t i) { return plane[i]; }
  static void Put(uint8_t* plane, size_t i, uint32_t v) { plane[i] = static_cast<uint8_t>(v); }
};
struct Word {
  static uint32_t Get(const uint8_t* plane, size_t i) {
    uint16_t v;
    std::memcpy(&v, plane + 2 * i, 2);
    return v;
  }
  static void Put(uint8_t* plane, size_t i, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(plane + 2 * i, &w, 2);
  }
};

// A pixel as one word: y | cb << 16 | cr << 32, the bytes of a YcPixel.
constexpr uint64_t Lane(int16_t v, int lane) {
  return uint64_t{static_cast<uint16_t>(v)} << (16 * lane);
}

// Four pixels at `at` as three 64-bit words, and pixel i of a row with 8
// bytes, the two past it falling on the next pixel of the row, which is
// stored after it; a row's last pixel takes exactly its 6 bytes, so nothing
// is written outside the row.
inline void PutFour(uint8_t* at, uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3) {
  const uint64_t w0 = p0 | p1 << 48, w1 = p1 >> 16 | p2 << 32, w2 = p2 >> 32 | p3 << 16;
  std::memcpy(at, &w0, 8);
  std::memcpy(at + 8, &w1, 8);
  std::memcpy(at + 16, &w2, 8);
}
inline void PutWide(uint8_t* row, size_t i, uint64_t word) {
  std::memcpy(row + 6 * i, &word, 8);
}
inline void PutExact(uint8_t* row, size_t i, uint64_t word) {
  std::memcpy(row + 6 * i, &word, 6);
}

// A sample's part of the pixel word. 8-bit: tables of words; above: tables
// of 16-bit values by the stored word (all 65536; a high-bit form's shift is
// in the tables). Sample i of a component is its kStep * i-th of the row
// from the pointer given, which points at the component's first sample:
// planar 1, 1; semi-planar 1, 2; packed 4:2:2 2, 4.
template <int kLumaStep, int kChromaStep>
struct ByteWords {
  static constexpr int kLuma = kLumaStep, kChroma = kChromaStep;
  const uint64_t* luma;
  const uint64_t* cb;
  const uint64_t* cr;
  uint64_t Luma(const uint8_t* plane, size_t i) const { return luma[plane[kLumaStep * i]]; }
  uint64_t Chroma(const uint8_t* cbPlane, const uint8_t* crPlane, size_t i) const {
    return cb[cbPlane[kChromaStep * i]] | cr[crPlane[kChromaStep * i]];
  }
};
template <int kChromaStep>
struct WordWords {
  static constexpr int kLuma = 1, kChroma = kChromaStep;
  const int16_t* luma;
  const int16_t* chroma;
  uint64_t Luma(const uint8_t* plane, size_t i) const { return Lane(luma[Word::Get(plane, i)], 0); }
  uint64_t Chroma(const uint8_t* cbPlane, const uint8_t* crPlane, size_t i) const {
    return Lane(chroma[Word::Get(cbPlane, kChromaStep * i)], 1) |
           Lane(chroma[Word::Get(crPlane, kChromaStep * i)], 2);
  }
};

template <typename Words>
constexpr bool kVectorWords = false;
// The vector code reads luma one sample after the other, and chroma planar
// or in semi-planar pairs.
template <int kChromaStep>
constexpr bool kVectorWords<ByteWords<1, kChromaStep>> = true;

// Pixels `start` to width - 1 of kRows (1 or 2) luma rows over one chroma
// row whose samples each cover 2^kShiftX pixels (at most 4); without chroma
// (mono) the pixels get neutral chroma. `start` is a multiple of 4.
template <int kRows, int kShiftX, bool kChroma, typename Words>
void ToYcRowGroup(const Words& words, const uint8_t* const* luma, const uint8_t* cb,
                  const uint8_t* cr, uint8_t* const* out, int32_t start, int32_t width) {
  static_assert(kShiftX <= 2);
  int32_t i = start;
  for (; i + 4 <= width; i += 4) {
    // The chroma of pixels i .. i + 3.
    uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    if constexpr (kChroma) {
      const size_t k = static_cast<size_t>(i) >> kShiftX;
      c0 = words.Chroma(cb, cr, k);
      c1 = kShiftX == 0 ? words.Chroma(cb, cr, k + 1) : c0;
      c2 = kShiftX == 0   ? words.Chroma(cb, cr, k + 2)
           : kShiftX == 1 ? words.Chroma(cb, cr, k + 1)
                          : c0;
      c3 = kShiftX == 0 ? words.Chroma(cb, cr, k + 3) : kShiftX == 1 ? c2 : c0;
    }
    for (int r = 0; r < kRows; ++r) {
      const size_t at = static_cast<size_t>(i);
      PutFour(out[r] + 6 * at, words.Luma(luma[r], at) | c0, words.Luma(luma[r], at + 1) | c1,
              words.Luma(luma[r], at + 2) | c2, words.Luma(luma[r], at + 3) | c3);
    }
  }
  for (; i < width; ++i) {
    const uint64_t c = kChroma ? words.Chroma(cb, cr, static_cast<size_t>(i >> kShiftX)) : 0;
    for (int r = 0; r < kRows; ++r) {
      const uint64_t pixel = words.Luma(luma[r], static_cast<size_t>(i)) | c;
      if (i + 1 < width)
        PutWide(out[r], static_cast<size_t>(i), pixel);
      else
        PutExact(out[r], static_cast<size_t>(i), pixel);
    }
  }
}

#if QV_CONVERSION_SSE2

// Eight pixels from their luma, cb and cr in 16-bit lanes, as 48 bytes of
// YcPixels. Each pair of pixels is three 32-bit words, (y0, cb0), (cr0, y1),
// (cb1, cr1); the three sets of four are then interleaved.
inline void StorePixels(__m128i y, __m128i cb, __m128i cr, uint8_t* out) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128 d0 = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(y, low), _mm_slli_epi32(cb, 16)));
  const __m128 d1 =
      _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(cr, low), _mm_andnot_si128(low, y)));
  const __m128 d2 =
      _mm_castsi128_ps(_mm_or_si128(_mm_srli_epi32(cb, 16), _mm_andnot_si128(low, cr)));
  const __m128 r0 =
      _mm_shuffle_ps(_mm_unpacklo_ps(d0, d1), _mm_unpacklo_ps(d2, d0), _MM_SHUFFLE(3, 0, 1, 0));
  const __m128 r1 =
      _mm_shuffle_ps(_mm_unpacklo_ps(d1, d2), _mm_unpackhi_ps(d0, d1), _MM_SHUFFLE(1, 0, 3, 2));
  const __m128 r2 =
      _mm_shuffle_ps(_mm_unpackhi_ps(d2, d0), _mm_unpackhi_ps(d1, d2), _MM_SHUFFLE(3, 2, 3, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_castps_si128(r0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_castps_si128(r1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_castps_si128(r2));
}

// ByteFormula in eight 16-bit lanes; `v` holds samples 0..255.
struct VectorFormula {
  __m128i high, low, offset, carryAbove;
  explicit VectorFormula(const SampleConverter::ByteFormula& f)
      : high(_mm_set1_epi16(static_cast<int16_t>(f.high))),
        low(_mm_set1_epi16(static_cast<int16_t>(f.low))),
        offset(_mm_set1_epi16(static_cast<int16_t>(f.offset))),
        // The carry comes when (v * low mod 2^16) + carryIn reaches 2^16: an
        // unsigned comparison, made signed by flipping the top bit.
        carryAbove(_mm_set1_epi16(static_cast<int16_t>((0xFFFF - f.carryIn) ^ 0x8000))) {}
  __m128i Apply(__m128i v) const {
    const __m128i product = _mm_mullo_epi16(v, low);
    const __m128i carry =
        _mm_cmpgt_epi16(_mm_xor_si128(product, _mm_set1_epi16(INT16_MIN)), carryAbove);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, high), offset), _mm_mulhi_epu16(v, low));
    return _mm_sub_epi16(sum, carry);  // carry is -1 where it comes
  }
};

// The 8-bit row group in 16 pixels at a time; returns the pixels done, a
// multiple of 16 that the plain loop continues from. kChromaStep 2: cb and
// cr interleaved in one row (semi-planar, kShiftX 1 only).
template <int kRows, int kShiftX, bool kChroma, int kChromaStep>
int32_t ToYcRowGroupSse2(const VectorFormula& luma, const VectorFormula& chroma,
                         const uint8_t* const* lumaRows, const uint8_t* cb, const uint8_t* cr,
                         uint8_t* const* out, int32_t width) {
  static_assert(kChromaStep == 1 || kShiftX == 1);
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i cbLow = zero, cbHigh = zero, crLow = zero, crHigh = zero;
    if constexpr (kChroma && kChromaStep == 2) {
      // Eight pairs from the row's pair at i / 2, which lie within the row:
      // the even bytes are the first component, the odd ones the second.
      const size_t k = static_cast<size_t>(i);
      const uint8_t* pairs = cb < cr ? cb : cr;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + k));
      const __m128i even = chroma.Apply(_mm_and_si128(v, _mm_set1_epi16(0xFF)));
      const __m128i odd = chroma.Apply(_mm_srli_epi16(v, 8));
      const __m128i b = cb < cr ? even : odd, r = cb < cr ? odd : even;
      cbLow = _mm_unpacklo_epi16(b, b);
      cbHigh = _mm_unpackhi_epi16(b, b);
      crLow = _mm_unpacklo_epi16(r, r);
      crHigh = _mm_unpackhi_epi16(r, r);
    } else if constexpr (kChroma && kShiftX == 1) {
      const size_t k = static_cast<size_t>(i) / 2;
      const __m128i b = chroma.Apply(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + k)), zero));
      const __m128i r = chroma.Apply(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + k)), zero));
      cbLow = _mm_unpacklo_epi16(b, b);
      cbHigh = _mm_unpackhi_epi16(b, b);
      crLow = _mm_unpacklo_epi16(r, r);
      crHigh = _mm_unpackhi_epi16(r, r);
    } else if constexpr (kChroma) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
      cbLow = chroma.Apply(_mm_unpacklo_epi8(b, zero));
      cbHigh = chroma.Apply(_mm_unpackhi_epi8(b, zero));
      crLow = chroma.Apply(_mm_unpacklo_epi8(r, zero));
      crHigh = chroma.Apply(_mm_unpackhi_epi8(r, zero));
    }
    for (int r = 0; r < kRows; ++r) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaRows[r] + i));
      uint8_t* o = out[r] + 6 * static_cast<size_t>(i);
      StorePixels(luma.Apply(_mm_unpacklo_epi8(v, zero)), cbLow, crLow, o);
      StorePixels(luma.Apply(_mm_unpackhi_epi8(v, zero)), cbHigh, crHigh, o + 48);
    }
  }
  return i;
}

#endif  // QV_CONVERSION_SSE2

struct ToYcRow {
  const PictureFormat& format;
  bool vector;
  const SampleConverter::ByteFormula& lumaFormula;
  const SampleConverter::ByteFormula& chromaFormula;
};

template <int kRows, int kShiftX, bool kChroma, typename Words>
void ToYcRowGroupFor(const ToYcRow& row, const Words& words, const uint8_t* const* luma,
                     const uint8_t* cb, const uint8_t* cr, uint8_t* const* out) {
  int32_t start = 0;
#if QV_CONVERSION_SSE2
  if constexpr (kVectorWords<Words> && kShiftX <= 1 && (Words::kChroma == 1 || kShiftX == 1)) {
    if (row.vector) {
      const VectorFormula l(row.lumaFormula), c(row.chromaFormula);
      start = ToYcRowGroupSse2<kRows, kShiftX, kChroma, Words::kChroma>(l, c, luma, cb, cr, out,
                                                                        row.format.width);
    }
  }
#endif
  ToYcRowGroup<kRows, kShiftX, kChroma>(words, luma, cb, cr, out, start, row.format.width);
}

template <int kRows, typename Words>
void ToYcRowGroupOf(const ToYcRow& row, const Words& words, const uint8_t* const* luma,
                    const uint8_t* cb, const uint8_t* cr, uint8_t* const* out) {
  if (!row.format.hasChroma) return ToYcRowGroupFor<kRows, 0, false>(row, words, luma, cb, cr, out);
  switch (row.format.chromaShiftX) {
    case 0:
      return ToYcRowGroupFor<kRows, 0, true>(row, words, luma, cb, cr, out);
    case 1:
      return ToYcRowGroupFor<kRows, 1, true>(row, words, luma, cb, cr, out);
    default:
      return ToYcRowGroupFor<kRows, 2, true>(row, words, luma, cb, cr, out);
  }
}

// The arithmetic way back (see the header).
struct LumaArithmetic {
  int32_t low, high, gain, keepBelow, keepAbove;
  uint32_t Back(int32_t y, uint32_t original) const {
    const int32_t back = std::clamp(low + ((y * gain + 2048) >> 12), low, high);
    const bool keep = (static_cast<int32_t>(original) < keepBelow && y == 0) ||
                      (static_cast<int32_t>(original) > keepAbove && y == 4095);
    return keep ? original : static_cast<uint32_t>(back);
  }
};

#if QV_CONVERSION_SSE2

// Eight pixels' y from the three 16-byte words that hold them, times
// `gain` (1 for y itself), as two vectors of four 32-bit lanes: each word
// picks the y of its pairs of 16-bit lanes.
inline void PickLuma(const YcPixel* pixels, int16_t gain, __m128i& first, __m128i& second) {
  const __m128i* p = reinterpret_cast<const __m128i*>(pixels);
  const __m128i a =
      _mm_madd_epi16(_mm_loadu_si128(p), _mm_setr_epi16(gain, 0, 0, gain, 0, 0, gain, 0));
  const __m128i b =
      _mm_madd_epi16(_mm_loadu_si128(p + 1), _mm_setr_epi16(0, gain, 0, 0, gain, 0, 0, gain));
  const __m128i c =
      _mm_madd_epi16(_mm_loadu_si128(p + 2), _mm_setr_epi16(0, 0, gain, 0, 0, gain, 0, 0));
  // a: y0 y1 0 y2, b: y3 0 y4 y5, c: 0 y6 y7 0
  first = _mm_or_si128(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 1, 0)),
                       _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 1, 1, 1)));
  second = _mm_or_si128(_mm_shuffle_epi32(b, _MM_SHUFFLE(1, 1, 3, 2)),
                        _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 1, 0, 0)));
}

// Eight samples from 16-bit lanes.
template <typename Sample>
inline void PutEight(uint8_t* out, size_t i, __m128i samples) {
  if constexpr (std::is_same_v<Sample, Byte>)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(samples, samples));
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), samples);
}

// The arithmetic way back, eight pixels at a time; returns the pixels done.
// Needs gain, low and high below 2^15.
template <typename Sample>
size_t LumaBackSse2(const uint8_t* in, const YcPixel* result, uint8_t* out, size_t count,
                    const LumaArithmetic& luma) {
  const int16_t g = static_cast<int16_t>(luma.gain);
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(2048);
  const __m128i whiteTimesGain = _mm_set1_epi32(4095 * luma.gain);
  const __m128i low = _mm_set1_epi16(static_cast<int16_t>(luma.low));
  const __m128i high = _mm_set1_epi16(static_cast<int16_t>(luma.high));
  const __m128i keepBelow = _mm_set1_epi16(static_cast<int16_t>(luma.keepBelow));
  const __m128i keepAbove = _mm_set1_epi16(static_cast<int16_t>(luma.keepAbove));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i first, second;  // y * gain of pixels 0..3 and 4..7
    PickLuma(result + i, g, first, second);
    // gain > 0: y is 0 or 4095 exactly where y * gain is.
    const __m128i black =
        _mm_packs_epi32(_mm_cmpeq_epi32(first, zero), _mm_cmpeq_epi32(second, zero));
    const __m128i white = _mm_packs_epi32(_mm_cmpeq_epi32(first, whiteTimesGain),
                                          _mm_cmpeq_epi32(second, whiteTimesGain));
    const __m128i scaled = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(first, round), 12),
                                           _mm_srai_epi32(_mm_add_epi32(second, round), 12));
    const __m128i back = _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(scaled, low), low), high);
    __m128i original;
    if constexpr (std::is_same_v<Sample, Byte>)
      original = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)), zero);
    else
      original = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    // Unsigned: below keepBelow where keepBelow - original saturates above
    // 0, above keepAbove where original - keepAbove does.
    const __m128i notBelow = _mm_cmpeq_epi16(_mm_subs_epu16(keepBelow, original), zero);
    const __m128i notAbove = _mm_cmpeq_epi16(_mm_subs_epu16(original, keepAbove), zero);
    const __m128i keep =
        _mm_or_si128(_mm_andnot_si128(notBelow, black), _mm_andnot_si128(notAbove, white));
    PutEight<Sample>(out, i,
                     _mm_or_si128(_mm_and_si128(keep, original), _mm_andnot_si128(keep, back)));
  }
  return i;
}

#endif  // QV_CONVERSION_SSE2

// Luma sample i lies at kStep * i of the row from `in` and `out` (2 in the
// packed 4:2:2 rows, whose other bytes these loops leave alone); the vector
// code takes rows of luma alone.
template <typename Sample, int kStep = 1>
void LumaBackByArithmetic(const uint8_t* in, const YcPixel* result, uint8_t* out, size_t count,
                          const LumaArithmetic& luma, bool vector) {
  size_t i = 0;
#if QV_CONVERSION_SSE2
  if constexpr (kStep == 1)
    if (vector) i = LumaBackSse2<Sample>(in, result, out, count, luma);
#endif
  (void)vector;
  for (; i < count; ++i)
    Sample::Put(out, kStep * i, luma.Back(result[i].y, Sample::Get(in, kStep * i)));
}

template <typename Sample, int kStep = 1>
void LumaBackByTable(const uint8_t* in, const YcPixel* result, uint8_t* out, size_t count,
                     const uint16_t* back, const int16_t* untouched) {
  for (size_t i = 0; i < count; ++i) {
    const int32_t y = result[i].y;
    const uint32_t original = Sample::Get(in, kStep * i);
    Sample::Put(out, kStep * i, y == untouched[original] ? original : back[std::clamp(y, 0, 4096)]);
  }
}

// A row back beside the luma the filter read for it (`raw`, as LumaRow gives
// it): a sample whose result equals that luma clamped to 0..4095 keeps its
// word, the others come back by the table (a high-bit form's shift in it).
// Pixels `from` to count - 1; sample i at kStep * i.
template <typename Sample, int kStep = 1>
void LumaBackByRaw(const uint8_t* in, const int16_t* luma, const int16_t* raw, uint8_t* out,
                   size_t from, size_t count, const uint16_t* back) {
  for (size_t i = from; i < count; ++i) {
    const int32_t y = luma[i];
    // Read before the write: `out` may be `in`.
    const uint32_t original = Sample::Get(in, kStep * i);
    Sample::Put(
        out, kStep * i,
        y == std::clamp<int32_t>(raw[i], 0, 4095) ? original : back[std::clamp(y, 0, 4096)]);
  }
}

#if QV_CONVERSION_SSE2

// The same eight pixels at a time, the way back by arithmetic (which the
// constructor checked against the table for every luma), shifted into a
// high-bit form's place; returns the pixels done. Needs gain and high below
// 2^15.
template <typename Sample>
size_t LumaBackByRawSse2(const uint8_t* in, const int16_t* luma, const int16_t* raw, uint8_t* out,
                         size_t count, int32_t low, int32_t high, int32_t gain, int shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i white = _mm_set1_epi16(4095);
  const __m128i round = _mm_set1_epi32(2048);
  // gain in the low 16-bit lane of each pair, beside each y's zero.
  const __m128i gains = _mm_set1_epi32(gain);
  const __m128i lows = _mm_set1_epi16(static_cast<int16_t>(low));
  const __m128i highs = _mm_set1_epi16(static_cast<int16_t>(high));
  const __m128i shiftBy = _mm_cvtsi32_si128(shift);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i));
    const __m128i read = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    const __m128i keep = _mm_cmpeq_epi16(y, _mm_min_epi16(_mm_max_epi16(read, zero), white));
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi16(y, zero), gains);
    const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi16(y, zero), gains);
    const __m128i scaled = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(first, round), 12),
                                           _mm_srai_epi32(_mm_add_epi32(second, round), 12));
    const __m128i back = _mm_sll_epi16(
        _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(scaled, lows), lows), highs), shiftBy);
    __m128i original;
    if constexpr (std::is_same_v<Sample, Byte>)
      original = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)), zero);
    else
      original = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    PutEight<Sample>(out, i,
                     _mm_or_si128(_mm_and_si128(keep, original), _mm_andnot_si128(keep, back)));
  }
  return i;
}

#endif  // QV_CONVERSION_SSE2

// A view's luma by arithmetic: low + round(t * gain / 8191) for t, v
// clamped to 0..8191. The divisor is odd, so no quotient is a half and the
// rounded quotient is floor(x / 8191) for x = t * gain + 4095, which below
// 2^26 is (x + (x >> 13) + 1) >> 13.
inline int32_t ViewLuma(int32_t t, int32_t low, int32_t gain) {
  const int32_t x = t * gain + 4095;
  return low + ((x + (x >> 13) + 1) >> 13);
}

#if QV_CONVERSION_SSE2

template <typename Sample>
size_t ViewLumaSse2(const YcPixel* result, uint8_t* out, size_t count, int32_t low, int32_t gain,
                    int shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(kViewLumaMaximum);
  const __m128i gains = _mm_set1_epi32(gain);  // in the low 16-bit lane of each pair
  const __m128i half = _mm_set1_epi32(4095), one = _mm_set1_epi32(1);
  const __m128i lows = _mm_set1_epi16(static_cast<int16_t>(low));
  auto quotient = [&](__m128i t) {
    const __m128i x = _mm_add_epi32(_mm_madd_epi16(t, gains), half);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 13)), one), 13);
  };
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i first, second;
    PickLuma(result + i, 1, first, second);
    const __m128i t = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(first, second), zero), top);
    const __m128i q = _mm_packs_epi32(quotient(_mm_unpacklo_epi16(t, zero)),
                                      quotient(_mm_unpackhi_epi16(t, zero)));
    PutEight<Sample>(out, i, _mm_sll_epi16(_mm_add_epi16(q, lows), _mm_cvtsi32_si128(shift)));
  }
  return i;
}

#endif  // QV_CONVERSION_SSE2

template <typename Sample, int kStep = 1>
void ViewLumaBack(const YcPixel* result, uint8_t* out, size_t count, const uint16_t* back,
                  bool vector, int32_t low, int32_t gain, int shift) {
  size_t i = 0;
#if QV_CONVERSION_SSE2
  if constexpr (kStep == 1)
    if (vector) i = ViewLumaSse2<Sample>(result, out, count, low, gain, shift);
#endif
  (void)vector;
  (void)low;
  (void)gain;
  (void)shift;
  for (; i < count; ++i)
    Sample::Put(out, kStep * i, back[std::clamp<int32_t>(result[i].y, 0, kViewLumaMaximum)]);
}

// The formula for an 8-bit sample's value round((v - zero) * 4096 / span),
// halves away from zero, if one gives every value of `table`.
bool FindByteFormula(const int16_t* table, int64_t zero, int64_t span,
                     SampleConverter::ByteFormula& formula) {
  // No value is a half (span has an odd factor, 4096 none), so the value is
  // floor(v * 4096 / span + 1/2 - zero * 4096 / span); scaled by 2^16 and
  // rounded, the slope and intercept are tried with their neighbours.
  const int64_t slope = (int64_t{4096} * 65536 * 2 + span) / (2 * span);
  const int64_t exact = span * 32768 - zero * 4096 * 65536;  // intercept * span * 2^16
  const int64_t intercept = exact >= 0 ? exact / span : -((-exact + span - 1) / span);
  for (int64_t a = slope - 2; a <= slope + 2; ++a) {
    for (int64_t b = intercept - 256; b <= intercept + 256; ++b) {
      SampleConverter::ByteFormula f;
      f.high = static_cast<uint16_t>(a >> 16);
      f.low = static_cast<uint16_t>(a & 0xFFFF);
      f.offset = static_cast<uint16_t>(static_cast<uint64_t>(b >> 16));
      f.carryIn = static_cast<uint16_t>(b & 0xFFFF);
      bool all = true;
      for (uint32_t v = 0; v < 256 && all; ++v) all = f.Apply(v) == table[v];
      if (all) {
        formula = f;
        return true;
      }
    }
  }
  return false;
}

#if QV_CONVERSION_SSE2

// An 8-bit luma row: a row of luma alone, or (kStep 2) a packed 4:2:2 row,
// read from its start with the luma in the odd bytes where `odd`. Returns
// the pixels done.
int32_t LumaRowSse2(const VectorFormula& f, const uint8_t* row, int step, bool odd, int16_t* luma,
                    int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  int32_t c = 0;
  if (step == 1) {
    for (; c + 16 <= width; c += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + c), f.Apply(_mm_unpacklo_epi8(v, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + c + 8),
                       f.Apply(_mm_unpackhi_epi8(v, zero)));
    }
    return c;
  }
  for (; c + 8 <= width; c += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c));
    const __m128i y = odd ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + c), f.Apply(y));
  }
  return c;
}

inline void StoreSixteen(int16_t* out, __m128i low, __m128i high) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
}

// An 8-bit chroma row at every pixel, 16 pixels a step: planar with each
// sample covering 1 or 2 pixels, or semi-planar pairs (`pairs`, shift 1).
// Returns the pixels done.
int32_t ChromaRowSse2(const VectorFormula& f, const uint8_t* cb, const uint8_t* cr, int shiftX,
                      bool pairs, int16_t* outCb, int16_t* outCr, int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  int32_t c = 0;
  if (pairs) {
    // The even bytes are the first component, the odd ones the second.
    const uint8_t* row = cb < cr ? cb : cr;
    for (; c + 16 <= width; c += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      const __m128i even = f.Apply(_mm_and_si128(v, _mm_set1_epi16(0xFF)));
      const __m128i odd = f.Apply(_mm_srli_epi16(v, 8));
      const __m128i b = cb < cr ? even : odd, r = cb < cr ? odd : even;
      StoreSixteen(outCb + c, _mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b));
      StoreSixteen(outCr + c, _mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r));
    }
  } else if (shiftX == 1) {
    for (; c + 16 <= width; c += 16) {
      const size_t k = static_cast<size_t>(c) / 2;
      const __m128i b = f.Apply(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + k)), zero));
      const __m128i r = f.Apply(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + k)), zero));
      StoreSixteen(outCb + c, _mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b));
      StoreSixteen(outCr + c, _mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r));
    }
  } else {
    for (; c + 16 <= width; c += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + c));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + c));
      StoreSixteen(outCb + c, f.Apply(_mm_unpacklo_epi8(b, zero)),
                   f.Apply(_mm_unpackhi_epi8(b, zero)));
      StoreSixteen(outCr + c, f.Apply(_mm_unpacklo_epi8(r, zero)),
                   f.Apply(_mm_unpackhi_epi8(r, zero)));
    }
  }
  return c;
}

#endif  // QV_CONVERSION_SSE2

// Pixels `from` (a multiple of 2^kShiftX) to width - 1 of a chroma row,
// each sample looked up once and given to every pixel it covers; sample k
// of a component lies at step * k from its pointer.
template <typename Sample, int kShiftX>
void ChromaRowPlain(const int16_t* table, const uint8_t* cb, const uint8_t* cr, int step,
                    int16_t* outCb, int16_t* outCr, int32_t from, int32_t width) {
  constexpr int32_t kCovers = 1 << kShiftX;
  int32_t c = from;
  size_t k = static_cast<size_t>(c) >> kShiftX;
  for (; c + kCovers <= width; c += kCovers, ++k) {
    const int16_t b = table[Sample::Get(cb, step * k)], r = table[Sample::Get(cr, step * k)];
    for (int32_t i = 0; i < kCovers; ++i) {
      outCb[c + i] = b;
      outCr[c + i] = r;
    }
  }
  if (c == width) return;
  const int16_t b = table[Sample::Get(cb, step * k)], r = table[Sample::Get(cr, step * k)];
  for (; c < width; ++c) {
    outCb[c] = b;
    outCr[c] = r;
  }
}

template <typename Sample>
void ChromaRowPlainOf(int shiftX, const int16_t* table, const uint8_t* cb, const uint8_t* cr,
                      int step, int16_t* outCb, int16_t* outCr, int32_t from, int32_t width) {
  if (shiftX == 0) return ChromaRowPlain<Sample, 0>(table, cb, cr, step, outCb, outCr, from, width);
  if (shiftX == 1) return ChromaRowPlain<Sample, 1>(table, cb, cr, step, outCb, outCr, from, width);
  ChromaRowPlain<Sample, 2>(table, cb, cr, step, outCb, outCr, from, width);
}

}  // namespace

int16_t SampleConverter::ByteFormula::Apply(uint32_t v) const {
  const uint32_t product = v * low;
  const uint32_t carry = (product & 0xFFFF) + carryIn > 0xFFFF;
  return static_cast<int16_t>(static_cast<uint16_t>(v * high + offset + (product >> 16) + carry));
}

SampleConverter::SampleConverter(const PictureFormat& format, Kernels kernels)
    : format_(format),
      // RGB is taken as limited-range 8-bit Y'CbCr, whatever full_range says.
      range_{format.rgb() ? 8 : format.bitDepth, format.rgb() ? false : format.fullRange},
      shift_(format.sampleShift()) {
  rowStep_ = format_.hasChroma ? 1 << format_.chromaShiftY : 1;
  // High-depth pictures can hold any 16-bit value, in range or not; the
  // tables go by the stored word, so a high-bit form's shift is in them.
  const size_t samples = format_.bitDepth > 8 ? 65536 : 256;
  lumaToYc_.resize(samples);
  chromaToYc_.resize(samples);
  untouched_.resize(samples);
  for (size_t v = 0; v < samples; ++v) {
    lumaToYc_[v] = LumaToYc(static_cast<int64_t>(v >> shift_), range_);
    chromaToYc_[v] = ChromaToYc(static_cast<int64_t>(v >> shift_), range_);
    untouched_[v] = std::clamp<int16_t>(lumaToYc_[v], 0, 4095);
  }
  const int64_t scale = int64_t{1} << (format_.bitDepth - 8);
  const int64_t maximum = (int64_t{1} << format_.bitDepth) - 1;
  const bool vectors = kernels == Kernels::kBest && QV_CONVERSION_SSE2;
  if (format_.bitDepth == 8) {
    lumaWord_.resize(256);
    cbWord_.resize(256);
    crWord_.resize(256);
    for (size_t v = 0; v < 256; ++v) {
      lumaWord_[v] = Lane(lumaToYc_[v], 0);
      cbWord_[v] = Lane(chromaToYc_[v], 1);
      crWord_[v] = Lane(chromaToYc_[v], 2);
    }
    const bool lumaFormula = vectors && !format_.rgb() &&
                             FindByteFormula(lumaToYc_.data(), range_.fullRange ? 0 : 16,
                                             range_.fullRange ? 255 : 219, lumaFormula_);
    const bool chromaFormula =
        vectors && !format_.rgb() &&
        FindByteFormula(chromaToYc_.data(), 128, range_.fullRange ? 255 : 224, chromaFormula_);
    const bool chromaRows =
        format_.chromaShiftX <= 1 && (format_.packing == Packing::kPlanar || format_.semiPlanar());
    vectorToYc_ = lumaFormula && chromaFormula && chromaRows;
    vectorLumaRows_ = lumaFormula;
    vectorChromaRows_ = chromaFormula && chromaRows && format_.hasChroma;
  }

  // Luma below 0 comes back as it does at 0, above 4096 as at 4096; chroma
  // likewise outside -2048..2048: both are clamped at the range's ends.
  lumaBack_.resize(4097);
  for (int32_t y = 0; y <= 4096; ++y) lumaBack_[y] = YcToLuma(y, range_);
  chromaBack_.resize(4097);
  for (int32_t c = -2048; c <= 2048; ++c) chromaBack_[c + 2048] = YcToChroma(c, range_);
  viewToLuma_.resize(kViewLumaMaximum + 1);
  for (int32_t v = 0; v <= kViewLumaMaximum; ++v) viewToLuma_[v] = ViewLumaToSample(v, range_);

  // The arithmetic way back holds when it gives the table's value for every
  // luma and every sample the filter leaves alone comes back as it was.
  // (At 12 bits and above the legal range's top sample maps to 4096, which
  // the filter clamps to 4095; that comes back one sample lower.)
  lumaLow_ = static_cast<int32_t>(range_.fullRange ? 0 : 16 * scale);
  lumaHigh_ = static_cast<int32_t>(range_.fullRange ? maximum : 235 * scale);
  lumaGain_ = static_cast<int32_t>(range_.fullRange ? maximum : 219 * scale);
  keepBelow_ = lumaLow_;
  keepAbove_ = lumaHigh_;
  while (keepAbove_ > keepBelow_ && lumaBack_[untouched_[keepAbove_ << shift_]] != keepAbove_)
    --keepAbove_;
  bool backHolds = true;
  for (int32_t y = INT16_MIN; y <= INT16_MAX && backHolds; ++y)
    backHolds = std::clamp(lumaLow_ + ((y * lumaGain_ + 2048) >> 12), lumaLow_, lumaHigh_) ==
                lumaBack_[std::clamp(y, 0, 4096)];
  bool holds = backHolds;
  // By sample value: a high-bit form holds 2^bitDepth of them.
  const size_t values = shift_ > 0 ? size_t{1} << format_.bitDepth : samples;
  for (size_t v = 0; v < values && holds; ++v) {
    const int32_t sample = static_cast<int32_t>(v), u = untouched_[v << shift_];
    if (sample < keepBelow_)
      holds = u == 0;
    else if (sample > keepAbove_)
      holds = u == 4095;
    else
      holds = lumaBack_[u] == sample;
  }
  // A high-bit form's untouched sample keeps its low bits, which no
  // arithmetic on the sample gives back: the tables, by word, do.
  arithmeticLuma_ = holds && shift_ == 0;
  // The vector code takes rows of luma alone (planar and semi-planar).
  const bool lumaRows = format_.lumaPlace().step == 1 && !format_.rgb();
  vectorFromYc_ = vectors && lumaRows && arithmeticLuma_ && lumaHigh_ < 32768 && lumaGain_ < 32768;
  // Rows back beside the luma read for them need the arithmetic for luma
  // alone: whether a sample is kept comes from that luma, whatever the form.
  vectorRowsBack_ = vectors && lumaRows && backHolds && lumaHigh_ < 32768 && lumaGain_ < 32768;
  bool viewHolds = int64_t{kViewLumaMaximum} * lumaGain_ + 4095 < (int64_t{1} << 26);
  for (int32_t t = 0; t <= kViewLumaMaximum && viewHolds; ++t)
    viewHolds = ViewLuma(t, lumaLow_, lumaGain_) == viewToLuma_[t];
  vectorView_ = vectors && lumaRows && viewHolds;

  // A high-bit form's samples written back sit in the high bits.
  if (shift_ > 0) {
    for (uint16_t& v : lumaBack_) v = static_cast<uint16_t>(v << shift_);
    for (uint16_t& v : chromaBack_) v = static_cast<uint16_t>(v << shift_);
    for (uint16_t& v : viewToLuma_) v = static_cast<uint16_t>(v << shift_);
  }
  if (format_.rgb()) MakeRgbTables();
}

void SampleConverter::ToYc(const PicturePlanes& in, YcPixel* pixels) const {
  ToYcRows(in, pixels, 0, format_.height);
}

void SampleConverter::FromYc(const PicturePlanes& in, const YcPixel* result, bool view,
                             const MutablePicturePlanes& out) const {
  FromYcRows(in, result, view, out, 0, format_.height);
}

void SampleConverter::ToYcRows(const PicturePlanes& in, YcPixel* pixels, int32_t first,
                               int32_t end) const {
  if (first >= end) return;
  if (format_.rgb()) {
    RgbToYcRows(in, pixels, first, end);
  } else if (format_.bitDepth > 8) {
    ToYcPlanes<Word>(in, pixels, first, end);
  } else {
    ToYcPlanes<Byte>(in, pixels, first, end);
  }
}

template <typename Sample>
void SampleConverter::ToYcPlanes(const PicturePlanes& in, YcPixel* pixels, int32_t first,
                                 int32_t end) const {
  const PictureFormat& f = format_;
  const size_t outStride = static_cast<size_t>(f.width) * sizeof(YcPixel);
  uint8_t* out = reinterpret_cast<uint8_t*>(pixels);
  const ToYcRow row{f, vectorToYc_, lumaFormula_, chromaFormula_};
  const int shiftY = f.hasChroma ? f.chromaShiftY : 0;
  const int bytes = f.bytesPerSample();
  const SamplePlace yAt = f.lumaPlace(), cbAt = f.cbPlace(), crAt = f.crPlace();
  for (int32_t r = first; r < end;) {
    // Two luma rows over one chroma row go together.
    const bool pair = shiftY == 1 && (r & 1) == 0 && r + 1 < end;
    // Mono pictures may have no chroma planes at all.
    const ptrdiff_t chromaRow = r >> shiftY;
    const uint8_t* cb =
        f.hasChroma ? in.data[cbAt.plane] + chromaRow * in.stride[cbAt.plane] + cbAt.first * bytes
                    : nullptr;
    const uint8_t* cr =
        f.hasChroma ? in.data[crAt.plane] + chromaRow * in.stride[crAt.plane] + crAt.first * bytes
                    : nullptr;
    const uint8_t* lumaRows[2] = {
        in.data[yAt.plane] + r * in.stride[yAt.plane] + yAt.first * bytes,
        in.data[yAt.plane] + (r + pair) * in.stride[yAt.plane] + yAt.first * bytes};
    uint8_t* outRows[2] = {out + static_cast<size_t>(r) * outStride,
                           out + static_cast<size_t>(r + pair) * outStride};
    auto group = [&](const auto& words) {
      if (pair)
        ToYcRowGroupOf<2>(row, words, lumaRows, cb, cr, outRows);
      else
        ToYcRowGroupOf<1>(row, words, lumaRows, cb, cr, outRows);
    };
    if constexpr (std::is_same_v<Sample, Byte>) {
      const uint64_t *y = lumaWord_.data(), *b = cbWord_.data(), *c = crWord_.data();
      if (f.packed422())
        group(ByteWords<2, 4>{y, b, c});
      else if (f.semiPlanar())
        group(ByteWords<1, 2>{y, b, c});
      else
        group(ByteWords<1, 1>{y, b, c});
    } else {
      if (f.semiPlanar())
        group(WordWords<2>{lumaToYc_.data(), chromaToYc_.data()});
      else
        group(WordWords<1>{lumaToYc_.data(), chromaToYc_.data()});
    }
    r += pair ? 2 : 1;
  }
}

void SampleConverter::FromYcRows(const PicturePlanes& in, const YcPixel* result, bool view,
                                 const MutablePicturePlanes& out, int32_t first,
                                 int32_t end) const {
  if (first >= end) return;
  if (format_.rgb()) return RgbFromYcRows(in, result, view, out, first, end);
  if (format_.packed422()) CopyPackedRows(in, out, first, end);
  if (format_.bitDepth > 8) {
    if (view) return ViewFromYcPlanes<Word>(result, out, first, end);
    FromYcPlanes<Word>(in, result, out, first, end);
  } else {
    if (view) return ViewFromYcPlanes<Byte>(result, out, first, end);
    FromYcPlanes<Byte>(in, result, out, first, end);
  }
}

template <typename Sample>
void SampleConverter::FromYcPlanes(const PicturePlanes& in, const YcPixel* result,
                                   const MutablePicturePlanes& out, int32_t first,
                                   int32_t end) const {
  const PictureFormat& f = format_;
  const size_t w = static_cast<size_t>(f.width);
  const size_t rowBytes = f.lumaRowBytes();
  const SamplePlace yAt = f.lumaPlace();
  // Rows of luma alone without padding between them are one run of pixels:
  // fewer row ends for the plain loop to finish.
  const bool oneRun = yAt.step == 1 && in.stride[0] == static_cast<ptrdiff_t>(rowBytes) &&
                      out.stride[0] == static_cast<ptrdiff_t>(rowBytes);
  const int32_t runs = oneRun ? 1 : end - first;
  const size_t count = oneRun ? static_cast<size_t>(end - first) * w : w;
  const LumaArithmetic luma{lumaLow_, lumaHigh_, lumaGain_, keepBelow_, keepAbove_};
  for (int32_t i = 0; i < runs; ++i) {
    const int32_t r = first + i;
    // Each sample is read before its own is written, so `out` may be `in`.
    const uint8_t* from = in.data[0] + r * in.stride[0] + yAt.first;
    uint8_t* to = out.data[0] + r * out.stride[0] + yAt.first;
    const YcPixel* row = result + static_cast<size_t>(r) * w;
    if constexpr (std::is_same_v<Sample, Byte>) {
      if (yAt.step == 2) {
        // Packed 4:2:2: the rows were copied whole before.
        if (arithmeticLuma_)
          LumaBackByArithmetic<Sample, 2>(from, row, to, count, luma, false);
        else
          LumaBackByTable<Sample, 2>(from, row, to, count, lumaBack_.data(), untouched_.data());
        continue;
      }
    }
    if (arithmeticLuma_)
      LumaBackByArithmetic<Sample>(from, row, to, count, luma, vectorFromYc_);
    else
      LumaBackByTable<Sample>(from, row, to, count, lumaBack_.data(), untouched_.data());
  }
  if (!f.hasChroma || f.packed422()) return;
  const int32_t shiftY = f.chromaShiftY;
  const int32_t chromaFirst = first >> shiftY;
  const int32_t chromaEnd = (end + (1 << shiftY) - 1) >> shiftY;
  // The filter never changes chroma. In place there is nothing to copy (and
  // memcpy onto itself is undefined).
  for (int plane = 1; plane < f.planeCount(); ++plane) {
    const size_t chromaBytes = f.planeRowBytes(plane);
    for (int32_t r = chromaFirst; r < chromaEnd; ++r) {
      const uint8_t* from = in.data[plane] + r * in.stride[plane];
      uint8_t* to = out.data[plane] + r * out.stride[plane];
      if (to != from) std::memcpy(to, from, chromaBytes);
    }
  }
}

void SampleConverter::CopyPackedRows(const PicturePlanes& in, const MutablePicturePlanes& out,
                                     int32_t first, int32_t end) const {
  // Packed 4:2:2 rows are copied whole before their luma is written over
  // them, so that chroma and, with an odd width, the last pair's unused luma
  // come out as they came. In place there is nothing to copy.
  const size_t bytes = format_.planeRowBytes(0);
  for (int32_t r = first; r < end; ++r) {
    const uint8_t* from = in.data[0] + r * in.stride[0];
    uint8_t* to = out.data[0] + r * out.stride[0];
    if (to != from) std::memcpy(to, from, bytes);
  }
}

template <typename Sample>
void SampleConverter::ViewFromYcPlanes(const YcPixel* result, const MutablePicturePlanes& out,
                                       int32_t first, int32_t end) const {
  const PictureFormat& f = format_;
  const size_t w = static_cast<size_t>(f.width);
  const int32_t shiftX = f.chromaShiftX, shiftY = f.hasChroma ? f.chromaShiftY : 0;
  const size_t cw = static_cast<size_t>(f.chromaWidth());
  const uint16_t* back = chromaBack_.data();
  const SamplePlace yAt = f.lumaPlace(), cbAt = f.cbPlace(), crAt = f.crPlace();
  for (int32_t r = first; r < end; ++r) {
    const YcPixel* row = result + static_cast<size_t>(r) * w;
    uint8_t* luma = out.data[0] + r * out.stride[0] + yAt.first;
    if (yAt.step == 2)
      ViewLumaBack<Sample, 2>(row, luma, w, viewToLuma_.data(), false, lumaLow_, lumaGain_, 0);
    else
      ViewLumaBack<Sample>(row, luma, w, viewToLuma_.data(), vectorView_, lumaLow_, lumaGain_,
                           shift_);
    // A view's chroma is the view's own: each chroma sample takes the pixel
    // at its top-left corner, from the row just converted.
    if (!f.hasChroma || (r & ((1 << shiftY) - 1)) != 0) continue;
    uint8_t* cb = out.data[cbAt.plane] + (r >> shiftY) * out.stride[cbAt.plane];
    uint8_t* cr = out.data[crAt.plane] + (r >> shiftY) * out.stride[crAt.plane];
    for (size_t c = 0; c < cw; ++c) {
      const YcPixel& p = row[c << shiftX];
      Sample::Put(cb, cbAt.first + cbAt.step * c,
                  back[std::clamp<int32_t>(p.cb, -2048, 2048) + 2048]);
      Sample::Put(cr, crAt.first + crAt.step * c,
                  back[std::clamp<int32_t>(p.cr, -2048, 2048) + 2048]);
    }
  }
}

void SampleConverter::LumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const {
  if (format_.rgb()) return RgbLumaRow(in, r, luma);
  const SamplePlace yAt = format_.lumaPlace();
  const uint8_t* row = in.data[0] + r * in.stride[0];
  const int32_t w = format_.width;
  const int16_t* table = lumaToYc_.data();
  if (format_.bitDepth > 8) {
    // By the stored word: a high-bit form's shift is in the table.
    for (int32_t c = 0; c < w; ++c) luma[c] = table[Word::Get(row, static_cast<size_t>(c))];
    return;
  }
  int32_t c = 0;
#if QV_CONVERSION_SSE2
  if (vectorLumaRows_)
    c = LumaRowSse2(VectorFormula(lumaFormula_), row, yAt.step, yAt.first == 1, luma, w);
#endif
  const uint8_t* first = row + yAt.first;
  if (yAt.step == 2) {
    for (; c < w; ++c) luma[c] = table[first[2 * static_cast<size_t>(c)]];
  } else {
    for (; c < w; ++c) luma[c] = table[first[c]];
  }
}

void SampleConverter::ChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb,
                                int16_t* cr) const {
  const PictureFormat& f = format_;
  if (f.rgb()) return RgbChromaRow(in, r, cb, cr);
  if (!f.hasChroma) {
    std::memset(cb, 0, static_cast<size_t>(f.width) * sizeof(int16_t));
    std::memset(cr, 0, static_cast<size_t>(f.width) * sizeof(int16_t));
    return;
  }
  const int bytes = f.bytesPerSample();
  const SamplePlace cbAt = f.cbPlace(), crAt = f.crPlace();
  const ptrdiff_t chromaRow = r >> f.chromaShiftY;
  const uint8_t* b = in.data[cbAt.plane] + chromaRow * in.stride[cbAt.plane] + cbAt.first * bytes;
  const uint8_t* c = in.data[crAt.plane] + chromaRow * in.stride[crAt.plane] + crAt.first * bytes;
  if (f.bitDepth > 8)
    return ChromaRowPlainOf<Word>(f.chromaShiftX, chromaToYc_.data(), b, c, cbAt.step, cb, cr, 0,
                                  f.width);
  int32_t from = 0;
#if QV_CONVERSION_SSE2
  if (vectorChromaRows_)
    from = ChromaRowSse2(VectorFormula(chromaFormula_), b, c, f.chromaShiftX, f.semiPlanar(), cb,
                         cr, f.width);
#endif
  ChromaRowPlainOf<Byte>(f.chromaShiftX, chromaToYc_.data(), b, c, cbAt.step, cb, cr, from,
                         f.width);
}

void SampleConverter::StoreRow(const PicturePlanes& in, const int16_t* luma, const int16_t* raw,
                               const MutablePicturePlanes& out, int32_t r) const {
  const PictureFormat& f = format_;
  if (f.rgb()) return RgbStoreRow(in, luma, out, r);
  if (f.packed422()) CopyPackedRows(in, out, r, r + 1);
  const size_t w = static_cast<size_t>(f.width);
  const SamplePlace yAt = f.lumaPlace();
  // Each sample is read before its own is written, so `out` may be `in`.
  const uint8_t* from = in.data[0] + r * in.stride[0] + yAt.first;
  uint8_t* to = out.data[0] + r * out.stride[0] + yAt.first;
  const uint16_t* back = lumaBack_.data();
  size_t done = 0;
  if (f.bitDepth > 8) {
#if QV_CONVERSION_SSE2
    if (vectorRowsBack_)
      done =
          LumaBackByRawSse2<Word>(from, luma, raw, to, w, lumaLow_, lumaHigh_, lumaGain_, shift_);
#endif
    LumaBackByRaw<Word>(from, luma, raw, to, done, w, back);
  } else if (yAt.step == 2) {
    LumaBackByRaw<Byte, 2>(from, luma, raw, to, 0, w, back);
  } else {
#if QV_CONVERSION_SSE2
    if (vectorRowsBack_)
      done = LumaBackByRawSse2<Byte>(from, luma, raw, to, w, lumaLow_, lumaHigh_, lumaGain_, 0);
#endif
    LumaBackByRaw<Byte>(from, luma, raw, to, done, w, back);
  }
  // The chroma rows, which the filter never changes, with the first luma
  // row they cover. In place there is nothing to copy.
  if (!f.hasChroma || f.packed422() || (r & (rowStep_ - 1)) != 0) return;
  const int32_t chromaRow = r >> f.chromaShiftY;
  for (int plane = 1; plane < f.planeCount(); ++plane) {
    const uint8_t* chromaFrom = in.data[plane] + chromaRow * in.stride[plane];
    uint8_t* chromaTo = out.data[plane] + chromaRow * out.stride[plane];
    if (chromaTo != chromaFrom) std::memcpy(chromaTo, chromaFrom, f.planeRowBytes(plane));
  }
}

}  // namespace quorvel
