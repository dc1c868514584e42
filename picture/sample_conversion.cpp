// SPDX-License-Identifier: BSD-2-Clause
#include "picture/sample_conversion.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Saturates instead of wrapping, which matters for 16-bit words far above their depth's range:
// 65535 taken as a limited 10-bit luma works out at 306129 and is stored as 32767.
int16_t ToInt16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The factor from 8-bit levels to this depth's: 1 at 8 bits, 4 at 10, where limited black is 64.
// The depth must be at least 8, since a negative shift is undefined.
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
struct Word {
  // Put together byte by byte, so neither the host's byte order nor the plane's alignment matters.
  // i counts samples, not bytes.
  static uint32_t Get(const uint8_t* plane, size_t i) {
    return plane[2 * i] | (static_cast<uint32_t>(plane[2 * i + 1]) << 8);
  }
  static void Put(uint8_t* plane, size_t i, uint32_t v) {
    plane[2 * i] = static_cast<uint8_t>(v);
    plane[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
};

}  // namespace

// Nearest integer, halves away from zero, for a positive den: 7 / 2 gives (14 + 2) / 4 = 4, and -7
// / 2 gives -4. Negative numerators are mirrored because integer division cuts toward zero.
int64_t RoundDiv(int64_t num, int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Maps black to 0 and white to 4096. In limited 8 bits 16 gives 0 and 235 gives 4096, and values
// outside stay outside, 0 giving -299 and 255 giving 4470.
int16_t LumaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv(sample * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 16 * s) * 4096, 219 * s));
}

// Centred on 0. In limited 8 bits 128 gives 0, 16 gives -2048 and 240 gives 2048; in full range
// 255 gives 2040.
int16_t ChromaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv((sample - (Maximum(r) + 1) / 2) * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 128 * s) * 4096, 224 * s));
}

// The inverse of LumaToYc, but clamped to the nominal range: in limited 8 bits 2048 gives 16 + 110
// = 126, while 4096 and everything above give 235. Samples outside that range cannot survive the
// round trip, which is why the writers below keep the original word for pixels left alone.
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

const RgbMatrix& RgbMatrixOf(bool bt601) {
  // BT.709: Kr 0.2126, Kb 0.0722; BT.601: Kr 0.299, Kb 0.114. Each
  // coefficient is the rounded 65536 x Kr x 219 / 255 (and so on); yg makes
  // the luma row sum to 65536 x 219 / 255 rounded, cbG and crG make the
  // chroma rows sum to zero, so that grey is exact.
  static constexpr RgbMatrix kBt709{11966, 40254, 4064,   -6596,  -22188, -26145, -2639,
                                    28784, 76309, 117489, -13975, -34925, 138438};
  static constexpr RgbMatrix kBt601{16829, 33039, 6416,   -9714,  -19070, -24103, -4681,
                                    28784, 76309, 104597, -25675, -53279, 132201};
  return bt601 ? kBt601 : kBt709;
}

namespace {

// Unlike RoundDiv, a half goes up for either sign: -1.5 is -98304, plus 32768 is -65536, and the
// shift gives -1.
int32_t FixedToInt(int64_t v) {
  // Floor of (v + 1/2): the shift of a negative value rounds down.
  return static_cast<int32_t>((v + 32768) >> 16);
}

}  // namespace

// For r, g and b in 0..255 the luma falls in 16..235 and the chroma in 16..240, so the results fit
// the 256-entry tables an RGB picture has. White gives 56284 x 255 / 65536 + 16 = 235.
Ycc RgbToYcc(int32_t r, int32_t g, int32_t b, const RgbMatrix& m) {
  return Ycc{
      FixedToInt(int64_t{m.yr} * r + int64_t{m.yg} * g + int64_t{m.yb} * b + 16 * 65536),
      FixedToInt(int64_t{m.cbR} * r + int64_t{m.cbG} * g + int64_t{m.half} * b + 128 * 65536),
      FixedToInt(int64_t{m.half} * r + int64_t{m.crG} * g + int64_t{m.crB} * b + 128 * 65536)};
}

// The terms are summed in fixed point and rounded once. The clamps are needed since many Y'CbCr
// triples lie outside RGB; y 235 with neutral chroma gives 255 in all three.
Rgb YccToRgb(int32_t y, int32_t cb, int32_t cr, const RgbMatrix& m) {
  const int64_t ly = int64_t{m.vy} * (y - 16), b = cb - 128, r = cr - 128;
  return Rgb{std::clamp(FixedToInt(ly + m.vrCr * r), 0, 255),
             std::clamp(FixedToInt(ly + m.vgCb * b + m.vgCr * r), 0, 255),
             std::clamp(FixedToInt(ly + m.vbCb * b), 0, 255)};
}

// Stretches a change in limited luma steps to RGB steps: 10 becomes 12, -10 becomes -12, and 0
// stays 0, which leaves unfiltered pixels exact.
int32_t RgbLumaChange(int32_t d) {
  return static_cast<int32_t>(RoundDiv(int64_t{d} * 255, 219));
}

uint16_t ViewLumaToSample(int32_t v, SampleRange r) {
  const int64_t clamped = std::clamp<int32_t>(v, 0, kViewLumaMaximum);
  if (r.fullRange) return static_cast<uint16_t>(RoundDiv(clamped * Maximum(r), kViewLumaMaximum));
  const int64_t s = Scale(r);
  return static_cast<uint16_t>(16 * s + RoundDiv(clamped * 219 * s, kViewLumaMaximum));
}

ReferenceSampleConverter::ReferenceSampleConverter(const PictureFormat& format)
    : format_(format),
      // RGB is taken as limited-range 8-bit Y'CbCr, whatever full_range says.
      range_{format.rgb() ? 8 : format.bitDepth, format.rgb() ? false : format.fullRange} {
  // High-depth pictures can hold any 16-bit value, in range or not.
  const size_t samples = range_.bitDepth > 8 ? 65536 : 256;
  // One entry for each possible input, so that the per-pixel code only looks up. The size follows
  // range_, which for RGB is 8 bits, matching the Y'CbCr that RgbToYcc gives.
  lumaToYc_.resize(samples);
  chromaToYc_.resize(samples);
  for (size_t v = 0; v < samples; ++v) {
    lumaToYc_[v] = LumaToYc(static_cast<int64_t>(v), range_);
    chromaToYc_[v] = ChromaToYc(static_cast<int64_t>(v), range_);
  }
  ycToLuma_.resize(65536);
  // The index is y + 32768, so -32768 is entry 0 and 32767 entry 65535; every reader adds the same
  // offset. y is an int32_t because an int16_t could never pass INT16_MAX and end the loop.
  for (int32_t y = INT16_MIN; y <= INT16_MAX; ++y) ycToLuma_[y + 32768] = YcToLuma(y, range_);
  viewToLuma_.resize(kViewLumaMaximum + 1);
  for (int32_t v = 0; v <= kViewLumaMaximum; ++v) viewToLuma_[v] = ViewLumaToSample(v, range_);
}

// Writes width x height pixels row after row without padding, the order FromYc expects back.
void ReferenceSampleConverter::ToYc(const PicturePlanes& in, YcPixel* pixels) const {
  if (format_.rgb()) {
    RgbToYc(in, pixels);
  } else if (format_.bitDepth > 8) {
    ToYcPlanes<Word>(in, pixels);
  } else {
    ToYcPlanes<Byte>(in, pixels);
  }
}

template <typename Sample>
void ReferenceSampleConverter::ToYcPlanes(const PicturePlanes& in, YcPixel* pixels) const {
  const int32_t w = format_.width, h = format_.height;
  const int shift = format_.sampleShift();
  const SamplePlace yAt = format_.lumaPlace(), cbAt = format_.cbPlace(), crAt = format_.crPlace();
  for (int32_t r = 0; r < h; ++r) {
    YcPixel* row = pixels + static_cast<size_t>(r) * w;
    const uint8_t* luma = in.data[yAt.plane] + r * in.stride[yAt.plane];
    for (int32_t c = 0; c < w; ++c) {
      // The place counts samples, not bytes: in UYVY pixel 3 has its luma at 1 + 2 x 3 = 7. The
      // size_t factor comes first so that the whole product is computed in size_t.
      row[c].y = lumaToYc_[Sample::Get(luma, yAt.first + size_t{1} * yAt.step * c) >> shift];
      if (format_.hasChroma) {
        const ptrdiff_t chromaRow = r >> format_.chromaShiftY;
        const uint8_t* cb = in.data[cbAt.plane] + chromaRow * in.stride[cbAt.plane];
        const uint8_t* cr = in.data[crAt.plane] + chromaRow * in.stride[crAt.plane];
        // Each chroma sample is repeated over the pixels it covers, without interpolation: at
        // shift 1, pixels 2 and 3 both read sample 1.
        const size_t at = static_cast<size_t>(c >> format_.chromaShiftX);
        row[c].cb = chromaToYc_[Sample::Get(cb, cbAt.first + cbAt.step * at) >> shift];
        row[c].cr = chromaToYc_[Sample::Get(cr, crAt.first + crAt.step * at) >> shift];
      } else {
        row[c].cb = row[c].cr = 0;
      }
    }
  }
}

// `in` must still hold the samples that result was computed from, since pixels left alone are
// recognised and kept by comparing with them. `out` may be `in`.
void ReferenceSampleConverter::FromYc(const PicturePlanes& in, const YcPixel* result, bool view,
                                      const MutablePicturePlanes& out) const {
  if (format_.rgb()) {
    RgbFromYc(in, result, view, out);
  } else if (format_.bitDepth > 8) {
    FromYcPlanes<Word>(in, result, view, out);
  } else {
    FromYcPlanes<Byte>(in, result, view, out);
  }
}

template <typename Sample>
void ReferenceSampleConverter::FromYcPlanes(const PicturePlanes& in, const YcPixel* result,
                                            bool view, const MutablePicturePlanes& out) const {
  const int32_t w = format_.width, h = format_.height;
  const int shift = format_.sampleShift();
  const bool planar = format_.packing == Packing::kPlanar;
  if (!planar) {
    // The interleaved packings: every row copied whole first, so that chroma
    // (and, with an odd width, the last pair's unused luma) comes out as it
    // came; then the luma, and a view's chroma, are written over it. In
    // place there is nothing to copy.
    for (int plane = 0; plane < format_.planeCount(); ++plane)
      for (int32_t r = 0; r < format_.planeRows(plane); ++r) {
        uint8_t* to = out.data[plane] + r * out.stride[plane];
        const uint8_t* from = in.data[plane] + r * in.stride[plane];
        if (to != from) std::memcpy(to, from, format_.planeRowBytes(plane));
      }
  }
  const SamplePlace yAt = format_.lumaPlace();
  for (int32_t r = 0; r < h; ++r) {
    const YcPixel* row = result + static_cast<size_t>(r) * w;
    const uint8_t* original = in.data[yAt.plane] + r * in.stride[yAt.plane];
    uint8_t* luma = out.data[yAt.plane] + r * out.stride[yAt.plane];
    for (int32_t c = 0; c < w; ++c) {
      const size_t at = yAt.first + size_t{1} * yAt.step * c;
      if (view) {
        // A view writes every pixel and never keeps the original; its y is on the scale
        // 0..kViewLumaMaximum, so it has a table of its own.
        Sample::Put(
            luma, at,
            uint32_t{viewToLuma_[std::clamp<int32_t>(row[c].y, 0, kViewLumaMaximum)]} << shift);
        continue;
      }
      // Read before the write: `out` may be `in`.
      const uint32_t word = Sample::Get(original, at);
      const int16_t y = row[c].y;
      // The filter first clamps luma to 0..4095; a pixel it then left alone
      // keeps its sample (its whole word), super-white and sub-black
      // included.
      const int16_t untouched = std::clamp<int16_t>(lumaToYc_[word >> shift], 0, 4095);
      // Limited 8-bit 250 gives 4377, clamped 4095: a result of 4095 puts 250 back, where the
      // table alone would give 235. Any other result goes through the table and is shifted up
      // again for the high-bit layouts.
      Sample::Put(luma, at, y == untouched ? word : uint32_t{ycToLuma_[y + 32768]} << shift);
    }
  }
  if (!format_.hasChroma) return;
  const int32_t cw = format_.chromaWidth(), ch = format_.chromaHeight();
  for (int plane = 1; plane <= 2; ++plane) {
    // plane here means the component, 1 for Cb and 2 for Cr; at.plane is where it really lies,
    // plane 1 for both in NV12 and plane 0 in packed 4:2:2.
    const SamplePlace at = plane == 1 ? format_.cbPlace() : format_.crPlace();
    for (int32_t r = 0; r < ch; ++r) {
      uint8_t* to = out.data[at.plane] + r * out.stride[at.plane];
      const uint8_t* from = in.data[at.plane] + r * in.stride[at.plane];
      if (!view) {
        // The filter never changes chroma. In place there is nothing to copy
        // (and memcpy onto itself is undefined).
        if (planar && to != from) std::memcpy(to, from, format_.chromaRowBytes());
        continue;
      }
      // A view's chroma is the view's own (the same for every pixel of a
      // view): each chroma sample takes the pixel at its top-left corner.
      for (int32_t c = 0; c < cw; ++c) {
        // The corner exists even with odd sizes: width 5 at shift 1 has 3 chroma samples, and the
        // last reads pixel 4.
        const YcPixel& p = result[static_cast<size_t>(r << format_.chromaShiftY) * w +
                                  (c << format_.chromaShiftX)];
        Sample::Put(to, at.first + at.step * static_cast<size_t>(c),
                    uint32_t{YcToChroma(plane == 1 ? p.cb : p.cr, range_)} << shift);
      }
    }
  }
}

void ReferenceSampleConverter::RgbToYc(const PicturePlanes& in, YcPixel* pixels) const {
  const RgbMatrix& m = RgbMatrixOf(format_.bt601);
  const int red = format_.redByte(), blue = format_.blueByte();
  for (int32_t r = 0; r < format_.height; ++r) {
    const uint8_t* row = in.data[0] + r * in.stride[0];
    for (int32_t c = 0; c < format_.width; ++c) {
      const uint8_t* p = row + 4 * static_cast<size_t>(c);
      // Two steps: RGB to 8-bit limited Y'CbCr, then the same tables as YUV samples. RgbFromYc
      // repeats the first step to find a pixel's own luma, so both must use the same matrix.
      const Ycc ycc = RgbToYcc(p[red], p[1], p[blue], m);
      pixels[static_cast<size_t>(r) * format_.width + c] =
          YcPixel{lumaToYc_[ycc.y], chromaToYc_[ycc.cb], chromaToYc_[ycc.cr]};
    }
  }
}

void ReferenceSampleConverter::RgbFromYc(const PicturePlanes& in, const YcPixel* result, bool view,
                                         const MutablePicturePlanes& out) const {
  const RgbMatrix& m = RgbMatrixOf(format_.bt601);
  const int red = format_.redByte(), blue = format_.blueByte();
  for (int32_t r = 0; r < format_.height; ++r) {
    const uint8_t* from = in.data[0] + r * in.stride[0];
    uint8_t* to = out.data[0] + r * out.stride[0];
    for (int32_t c = 0; c < format_.width; ++c) {
      // All four bytes read before any is written: `out` may be `in`.
      const size_t at = 4 * static_cast<size_t>(c);
      const int32_t R = from[at + red], G = from[at + 1], B = from[at + blue];
      const uint8_t fourth = from[at + 3];
      const YcPixel& p = result[static_cast<size_t>(r) * format_.width + c];
      Rgb rgb;
      if (view) {
        // The view's luma and chroma as limited-range Y'CbCr, then as RGB.
        rgb = YccToRgb(viewToLuma_[std::clamp<int32_t>(p.y, 0, kViewLumaMaximum)],
                       YcToChroma(p.cb, range_), YcToChroma(p.cr, range_), m);
      } else {
        // The luma the 8-bit path writes back, against the pixel's own; its
        // change is added to R, G and B alike (none: the bytes as they came).
        const int32_t luma = RgbToYcc(R, G, B, m).y;
        const int16_t untouched = std::clamp<int16_t>(lumaToYc_[luma], 0, 4095);
        const int32_t back = p.y == untouched ? luma : ycToLuma_[p.y + 32768];
        const int32_t change = RgbLumaChange(back - luma);
        // The same amount on all three keeps their differences, and so the colour, until a clamp
        // cuts in: a change of -12 turns 200, 5, 50 into 188, 0, 38.
        rgb = Rgb{std::clamp(R + change, 0, 255), std::clamp(G + change, 0, 255),
                  std::clamp(B + change, 0, 255)};
      }
      to[at + red] = static_cast<uint8_t>(rgb.r);
      to[at + 1] = static_cast<uint8_t>(rgb.g);
      to[at + blue] = static_cast<uint8_t>(rgb.b);
      to[at + 3] = fourth;
    }
  }
}

}  // namespace quorvel

namespace quorvel {

namespace {

uint32_t GetSample(int bitDepth, const uint8_t* plane, size_t i) {
  return bitDepth > 8 ? Word::Get(plane, i) : Byte::Get(plane, i);
}

void PutSample(int bitDepth, uint8_t* plane, size_t i, uint32_t v) {
  if (bitDepth > 8)
    Word::Put(plane, i, v);
  else
    Byte::Put(plane, i, v);
}

}  // namespace

// Pixel (r, c) as ToYc makes it.
YcPixel ReferenceSampleConverter::PixelAt(const PicturePlanes& in, int32_t r, int32_t c) const {
  // Must give the same values as RgbToYc and ToYcPlanes, so a change to the conversion belongs in
  // both places.
  if (format_.rgb()) {
    const uint8_t* p = in.data[0] + r * in.stride[0] + 4 * static_cast<size_t>(c);
    const Ycc ycc =
        RgbToYcc(p[format_.redByte()], p[1], p[format_.blueByte()], RgbMatrixOf(format_.bt601));
    return YcPixel{lumaToYc_[ycc.y], chromaToYc_[ycc.cb], chromaToYc_[ycc.cr]};
  }
  const int depth = format_.bitDepth, shift = format_.sampleShift();
  const SamplePlace yAt = format_.lumaPlace(), cbAt = format_.cbPlace(), crAt = format_.crPlace();
  const uint8_t* luma = in.data[yAt.plane] + r * in.stride[yAt.plane];
  YcPixel p{lumaToYc_[GetSample(depth, luma, yAt.first + size_t{1} * yAt.step * c) >> shift], 0, 0};
  if (!format_.hasChroma) return p;
  const ptrdiff_t chromaRow = r >> format_.chromaShiftY;
  const uint8_t* cb = in.data[cbAt.plane] + chromaRow * in.stride[cbAt.plane];
  const uint8_t* cr = in.data[crAt.plane] + chromaRow * in.stride[crAt.plane];
  const size_t at = static_cast<size_t>(c >> format_.chromaShiftX);
  p.cb = chromaToYc_[GetSample(depth, cb, cbAt.first + cbAt.step * at) >> shift];
  p.cr = chromaToYc_[GetSample(depth, cr, crAt.first + crAt.step * at) >> shift];
  return p;
}

// r must be in 0..height - 1 and luma have room for width values. In place, a row has to be read
// before StoreRow overwrites it, or the filtered luma comes back.
void ReferenceSampleConverter::LumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const {
  for (int32_t c = 0; c < format_.width; ++c) luma[c] = PixelAt(in, r, c).y;
}

// One value per pixel, not per chroma sample: at width 5 and shift 1 cb gets 5 values, the first
// two alike.
void ReferenceSampleConverter::ChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb,
                                         int16_t* cr) const {
  for (int32_t c = 0; c < format_.width; ++c) {
    const YcPixel p = PixelAt(in, r, c);
    cb[c] = p.cb;
    cr[c] = p.cr;
  }
}

// Does for one row what FromYc does without a view, with the same rule for pixels left alone. The
// rows can be stored in any order, but a complete picture needs each of them, as chroma travels
// with the luma row it starts at.
void ReferenceSampleConverter::StoreRow(const PicturePlanes& in, const int16_t* luma,
                                        const MutablePicturePlanes& out, int32_t r) const {
  const int32_t w = format_.width;
  if (format_.rgb()) {
    // As RgbFromYc, for one row that is no view.
    const RgbMatrix& m = RgbMatrixOf(format_.bt601);
    const int red = format_.redByte(), blue = format_.blueByte();
    const uint8_t* from = in.data[0] + r * in.stride[0];
    uint8_t* to = out.data[0] + r * out.stride[0];
    for (int32_t c = 0; c < w; ++c) {
      const size_t at = 4 * static_cast<size_t>(c);
      const int32_t R = from[at + red], G = from[at + 1], B = from[at + blue];
      const uint8_t fourth = from[at + 3];
      const int32_t y = RgbToYcc(R, G, B, m).y;
      const int16_t untouched = std::clamp<int16_t>(lumaToYc_[y], 0, 4095);
      const int32_t back = luma[c] == untouched ? y : ycToLuma_[luma[c] + 32768];
      const int32_t change = RgbLumaChange(back - y);
      to[at + red] = static_cast<uint8_t>(std::clamp(R + change, 0, 255));
      to[at + 1] = static_cast<uint8_t>(std::clamp(G + change, 0, 255));
      to[at + blue] = static_cast<uint8_t>(std::clamp(B + change, 0, 255));
      to[at + 3] = fourth;
    }
    return;
  }
  const int depth = format_.bitDepth, shift = format_.sampleShift();
  const bool planar = format_.packing == Packing::kPlanar;
  // Chroma row r >> shift is stored with the first luma row it covers: in 4:2:0 row 2 brings
  // chroma row 1 and row 3 brings none. Without vertical subsampling the mask is 0 and every row
  // starts one.
  const bool chromaStarts = format_.hasChroma && (r & ((1 << format_.chromaShiftY) - 1)) == 0;
  // The interleaved packings: the row copied whole first, and a semi-planar
  // picture's chroma row where it starts, then the luma written over it.
  for (int plane = 0; plane < format_.planeCount() && !planar; ++plane) {
    if (plane > 0 && !chromaStarts) continue;
    const int32_t row = plane == 0 ? r : r >> format_.chromaShiftY;
    uint8_t* to = out.data[plane] + row * out.stride[plane];
    const uint8_t* from = in.data[plane] + row * in.stride[plane];
    if (to != from) std::memcpy(to, from, format_.planeRowBytes(plane));
  }
  const SamplePlace yAt = format_.lumaPlace();
  const uint8_t* original = in.data[yAt.plane] + r * in.stride[yAt.plane];
  uint8_t* to = out.data[yAt.plane] + r * out.stride[yAt.plane];
  for (int32_t c = 0; c < w; ++c) {
    const size_t at = yAt.first + size_t{1} * yAt.step * c;
    const uint32_t word = GetSample(depth, original, at);
    const int16_t untouched = std::clamp<int16_t>(lumaToYc_[word >> shift], 0, 4095);
    // An unchanged luma puts the whole word back, so in a high-bit layout its low bits survive
    // too.
    PutSample(depth, to, at,
              luma[c] == untouched ? word : uint32_t{ycToLuma_[luma[c] + 32768]} << shift);
  }
  // Interleaved chroma was copied above, and mono ends here as well, since chromaStarts is false
  // without chroma.
  if (!planar || !chromaStarts) return;
  for (int plane = 1; plane <= 2; ++plane) {
    const int32_t row = r >> format_.chromaShiftY;
    uint8_t* chromaTo = out.data[plane] + row * out.stride[plane];
    const uint8_t* chromaFrom = in.data[plane] + row * in.stride[plane];
    if (chromaTo != chromaFrom) std::memcpy(chromaTo, chromaFrom, format_.chromaRowBytes());
  }
}

}  // namespace quorvel
