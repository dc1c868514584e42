/*
 * Converts whole frames from a stream's sample bytes to the filter's pixels and back. The free
 * functions hold the arithmetic for one sample; for Y4M streams the constructor runs them over the
 * possible inputs once, and the frame methods then look values up, apart from a view's chroma,
 * which is computed as it is written. The stream's kind and depth choose the path: YC streams move
 * as three 16-bit words a pixel without tables, others plane by plane with one- or two-byte
 * access. The way back takes the source frame as well as the result, because unchanged luma and a
 * picture's chroma come from it.
 */
#include "cli/sample_conversion.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Saturates, since a two-byte sample may lie far outside its nominal depth: 65535 in a 10-bit
// limited file works out at about 306129 and becomes 32767.
int16_t ToInt16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int64_t Scale(SampleRange r) {
  return int64_t{1} << (r.bitDepth - 8);
}

int64_t Maximum(SampleRange r) {
  return (int64_t{1} << r.bitDepth) - 1;
}

// Samples in memory: one byte, or two little-endian bytes.
struct Byte {
  static uint32_t Get(const uint8_t* plane, size_t i) { return plane[i]; }
  static void Put(uint8_t* plane, size_t i, uint32_t v) { plane[i] = static_cast<uint8_t>(v); }
};
// Has the same interface as Byte, so the plane templates compile for either. Building the value by
// shifts makes it independent of the host's byte order.
struct Word {
  static uint32_t Get(const uint8_t* plane, size_t i) {
    return plane[2 * i] | (static_cast<uint32_t>(plane[2 * i + 1]) << 8);
  }
  static void Put(uint8_t* plane, size_t i, uint32_t v) {
    plane[2 * i] = static_cast<uint8_t>(v);
    plane[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
};

}  // namespace

// Adds half the divisor, with both sides doubled so that an odd `den` needs no fraction. C++
// division truncates towards zero, so negatives are mirrored: 3 / 2 gives 8 / 4 = 2 and -3 / 2
// gives -2.
int64_t RoundDiv(int64_t num, int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Out-of-range samples keep their distance: at 8 bits limited, 16 gives 0 and 235 gives 4096, but
// 0 gives -299 and 255 gives 4470.
int16_t LumaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv(sample * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 16 * s) * 4096, 219 * s));
}

// Neutral is half of 2^B in full range too, so the ends are uneven: at 8 bits, 0 gives -2056 and
// 255 gives 2040.
int16_t ChromaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv((sample - (Maximum(r) + 1) / 2) * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 128 * s) * 4096, 224 * s));
}

// The clamp makes this no exact inverse of LumaToYc: at 8 bits limited, 4470 works out at 255 but
// returns 235. FromYcPlanes makes up for that by keeping untouched samples.
uint16_t YcToLuma(int32_t y, SampleRange r) {
  if (r.fullRange)
    return static_cast<uint16_t>(
        std::clamp<int64_t>(RoundDiv(int64_t{y} * Maximum(r), 4096), 0, Maximum(r)));
  const int64_t s = Scale(r);
  return static_cast<uint16_t>(
      std::clamp<int64_t>(16 * s + RoundDiv(int64_t{y} * 219 * s, 4096), 16 * s, 235 * s));
}

uint16_t YcToChroma(int32_t c, SampleRange r) {
  if (r.fullRange)
    return static_cast<uint16_t>(std::clamp<int64_t>(
        (Maximum(r) + 1) / 2 + RoundDiv(int64_t{c} * Maximum(r), 4096), 0, Maximum(r)));
  const int64_t s = Scale(r);
  return static_cast<uint16_t>(
      std::clamp<int64_t>(128 * s + RoundDiv(int64_t{c} * 224 * s, 4096), 16 * s, 240 * s));
}

// Clamping the input first keeps the result in range without a second clamp: at 8 bits limited,
// 8191 gives 16 + 219 = 235.
uint16_t ViewLumaToSample(int32_t v, SampleRange r) {
  const int64_t clamped = std::clamp<int32_t>(v, 0, kViewLumaMaximum);
  if (r.fullRange) return static_cast<uint16_t>(RoundDiv(clamped * Maximum(r), kViewLumaMaximum));
  const int64_t s = Scale(r);
  return static_cast<uint16_t>(16 * s + RoundDiv(clamped * 219 * s, kViewLumaMaximum));
}

ReferenceSampleConverter::ReferenceSampleConverter(const StreamFormat& format)
    : format_(format), range_{format.bitDepth, format.fullRange} {
  // YC streams already hold the filter's values, so their tables stay empty and must not be
  // indexed.
  if (format_.kind != StreamKind::kY4m) return;
  // High-depth files can hold any 16-bit value, in range or not.
  const size_t samples = format_.bitDepth > 8 ? 65536 : 256;
  lumaToYc_.resize(samples);
  chromaToYc_.resize(samples);
  for (size_t v = 0; v < samples; ++v) {
    lumaToYc_[v] = LumaToYc(static_cast<int64_t>(v), range_);
    chromaToYc_[v] = ChromaToYc(static_cast<int64_t>(v), range_);
  }
  // One entry for each int16_t value, shifted by 32768 so that negative luma has a valid index.
  ycToLuma_.resize(65536);
  for (int32_t y = INT16_MIN; y <= INT16_MAX; ++y) ycToLuma_[y + 32768] = YcToLuma(y, range_);
  viewToLuma_.resize(kViewLumaMaximum + 1);
  for (int32_t v = 0; v <= kViewLumaMaximum; ++v) viewToLuma_[v] = ViewLumaToSample(v, range_);
}

void ReferenceSampleConverter::ToYc(const SourceFrame& source, YcPixel* pixels) const {
  if (format_.kind == StreamKind::kYc) {
    const size_t count = static_cast<size_t>(format_.width) * format_.height;
    const uint8_t* p = source.bytes.data();
    for (size_t i = 0; i < count; ++i, p += 6) {
      // The cast brings back the sign: bytes ff ff read as 65535 and become -1.
      pixels[i].y = static_cast<int16_t>(Word::Get(p, 0));
      pixels[i].cb = static_cast<int16_t>(Word::Get(p, 1));
      pixels[i].cr = static_cast<int16_t>(Word::Get(p, 2));
    }
    return;
  }
  if (format_.bitDepth > 8) {
    ToYcPlanes<Word>(source, pixels);
  } else {
    ToYcPlanes<Byte>(source, pixels);
  }
}

template <typename Sample>
void ReferenceSampleConverter::ToYcPlanes(const SourceFrame& source, YcPixel* pixels) const {
  const int32_t w = format_.width, h = format_.height;
  const int32_t cw = format_.chromaWidth();
  const uint8_t* luma = source.bytes.data();
  // The planes follow one another without padding: luma, cb, cr.
  const uint8_t* cb = luma + format_.lumaBytes();
  const uint8_t* cr = cb + format_.chromaPlaneBytes();
  for (int32_t r = 0; r < h; ++r) {
    YcPixel* row = pixels + static_cast<size_t>(r) * w;
    const size_t lumaRow = static_cast<size_t>(r) * w;
    // The shifts replicate chroma: with chromaShiftY of 1, rows 0 and 1 both read chroma row 0,
    // and with chromaShiftX of 1, columns 4 and 5 both read sample 2.
    const size_t chromaRow = static_cast<size_t>(r >> format_.chromaShiftY) * cw;
    for (int32_t c = 0; c < w; ++c) {
      row[c].y = lumaToYc_[Sample::Get(luma, lumaRow + c)];
      if (format_.hasChroma) {
        const size_t at = chromaRow + (c >> format_.chromaShiftX);
        row[c].cb = chromaToYc_[Sample::Get(cb, at)];
        row[c].cr = chromaToYc_[Sample::Get(cr, at)];
      } else {
        // Zero is neutral chroma; a mono frame has no planes for `cb` and `cr` to point into.
        row[c].cb = row[c].cr = 0;
      }
    }
  }
}

void ReferenceSampleConverter::FromYc(const SourceFrame& source, const YcPixel* result, bool view,
                                      std::vector<uint8_t>& out) const {
  out.resize(format_.frameBytes());
  if (format_.kind == StreamKind::kYc) {
    const size_t count = static_cast<size_t>(format_.width) * format_.height;
    uint8_t* p = out.data();
    for (size_t i = 0; i < count; ++i, p += 6) {
      Word::Put(p, 0, static_cast<uint16_t>(result[i].y));
      Word::Put(p, 1, static_cast<uint16_t>(result[i].cb));
      Word::Put(p, 2, static_cast<uint16_t>(result[i].cr));
    }
    return;
  }
  if (format_.bitDepth > 8) {
    FromYcPlanes<Word>(source, result, view, out);
  } else {
    FromYcPlanes<Byte>(source, result, view, out);
  }
}

template <typename Sample>
void ReferenceSampleConverter::FromYcPlanes(const SourceFrame& source, const YcPixel* result,
                                            bool view, std::vector<uint8_t>& out) const {
  const int32_t w = format_.width, h = format_.height;
  const size_t pixels = static_cast<size_t>(w) * h;
  const uint8_t* in = source.bytes.data();
  uint8_t* luma = out.data();
  // The clamp keeps the index within the table's 8192 entries.
  if (view) {
    for (size_t i = 0; i < pixels; ++i)
      Sample::Put(luma, i, viewToLuma_[std::clamp<int32_t>(result[i].y, 0, kViewLumaMaximum)]);
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      const uint32_t original = Sample::Get(in, i);
      const int16_t y = result[i].y;
      // The filter first clamps luma to 0..4095; a pixel it then left alone
      // keeps its sample, super-white and sub-black included.
      const int16_t untouched = std::clamp<int16_t>(lumaToYc_[original], 0, 4095);
      // At 8 bits limited, sample 255 converts to 4470 and is clamped to 4095. If the result is
      // still 4095, 255 is written back; the table would have given 235.
      Sample::Put(luma, i, y == untouched ? original : ycToLuma_[y + 32768]);
    }
  }
  if (!format_.hasChroma) return;
  const size_t planeBytes = format_.chromaPlaneBytes();
  uint8_t* cb = luma + format_.lumaBytes();
  uint8_t* cr = cb + planeBytes;
  // The cb and cr planes are adjacent in both buffers, so one copy of twice the plane size covers
  // them.
  if (!view) {
    // The filter never changes chroma.
    std::memcpy(cb, in + format_.lumaBytes(), 2 * planeBytes);
    return;
  }
  // A view's chroma is the view's own (the same for every pixel of a view):
  // each chroma sample takes the pixel at its top-left corner.
  const int32_t cw = format_.chromaWidth(), ch = format_.chromaHeight();
  for (int32_t r = 0; r < ch; ++r) {
    for (int32_t c = 0; c < cw; ++c) {
      // Shifting left undoes the subsampling: in 4:2:0, chroma row 1, column 2 takes the pixel at
      // row 2, column 4.
      const YcPixel& p =
          result[static_cast<size_t>(r << format_.chromaShiftY) * w + (c << format_.chromaShiftX)];
      const size_t at = static_cast<size_t>(r) * cw + c;
      Sample::Put(cb, at, YcToChroma(p.cb, range_));
      Sample::Put(cr, at, YcToChroma(p.cr, range_));
    }
  }
}

}  // namespace quorvel
