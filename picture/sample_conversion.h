// SPDX-License-Identifier: BSD-2-Clause
// Picture samples <-> the filter's YC samples.
//
// With s = 2^(B-8) for bit depth B and M = 2^B - 1:
//   limited range  y = round((Y - 16s) * 4096 / (219s))   c = round((C - 128s) * 4096 / (224s))
//   full range     y = round(Y * 4096 / M)                c = round((C - 2^(B-1)) * 4096 / M)
// and back, rounded and clamped to the legal range (limited: luma 16s..235s,
// chroma 16s..240s; full: 0..M):
//   limited        Y = 16s + round(y * 219s / 4096)       C = 128s + round(c * 224s / 4096)
//   full           Y = round(y * M / 4096)                C = 2^(B-1) + round(c * M / 4096)
// The diagnostic views' luma v, 0..8191, spans the legal luma range:
//   limited        Y = 16s + round(v * 219s / 8191)       full  Y = round(v * M / 8191)
// round() takes halves away from zero.
//
// Semi-planar pictures above 8 bits hold each sample in the high bits of its
// word: the sample is the word shifted right by 16 - B, and a sample written
// back is shifted left (its low bits zero); a sample the filter leaves alone
// keeps its whole word. Packed 4:2:2 pictures are 8-bit 4:2:2 pictures whose
// samples lie interleaved in one plane.
//
// RGB pixels (8 bits) are taken as limited-range 8-bit Y'CbCr 4:4:4 (see
// RgbToYcc) and then as such a picture's samples. Back, a pixel's luma
// change d = Y'out - Y' (Y'out the 8-bit luma the 8-bit path would write for
// the result, Y' the pixel's own) is added to R, G and B as
// round(d * 255 / 219), each clamped to 0..255; d = 0 keeps the pixel's four
// bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/yc_pixel.h"
#include "picture/picture_format.h"

namespace quorvel {

// The diagnostic views' luma runs from 0 to this.
constexpr int32_t kViewLumaMaximum = 8191;

struct SampleRange {
  int bitDepth = 8;
  bool fullRange = false;
};

int16_t LumaToYc(int64_t sample, SampleRange range);
int16_t ChromaToYc(int64_t sample, SampleRange range);
uint16_t YcToLuma(int32_t y, SampleRange range);
uint16_t YcToChroma(int32_t c, SampleRange range);
uint16_t ViewLumaToSample(int32_t v, SampleRange range);

// Integer division rounding halves away from zero; `den` > 0.
int64_t RoundDiv(int64_t num, int64_t den);

// The fixed-point matrices between 8-bit RGB and limited-range 8-bit Y'CbCr,
// in units of 2^-16. To Y'CbCr (every result within 16..235 and 16..240):
//   Y' = (yr R + yg G + yb B + 16 * 65536 + 32768) >> 16
//   Cb = (cbR R + cbG G + half B + 128 * 65536 + 32768) >> 16
//   Cr = (half R + crG G + crB B + 128 * 65536 + 32768) >> 16
// and back, for the diagnostic views, with y = Y' - 16, b = Cb - 128,
// r = Cr - 128 and >> the floor of the division by 65536:
//   R = clamp((vy y + vrCr r + 32768) >> 16, 0, 255)
//   G = clamp((vy y + vgCb b + vgCr r + 32768) >> 16, 0, 255)
//   B = clamp((vy y + vbCb b + 32768) >> 16, 0, 255)
struct RgbMatrix {
  int32_t yr, yg, yb, cbR, cbG, crG, crB, half;
  int32_t vy, vrCr, vgCb, vgCr, vbCb;
};
const RgbMatrix& RgbMatrixOf(bool bt601);

struct Ycc {
  int32_t y, cb, cr;
};
struct Rgb {
  int32_t r, g, b;
};
Ycc RgbToYcc(int32_t r, int32_t g, int32_t b, const RgbMatrix& m);
Rgb YccToRgb(int32_t y, int32_t cb, int32_t cr, const RgbMatrix& m);
// What a change of the 8-bit luma by `d` adds to each of R, G and B.
int32_t RgbLumaChange(int32_t d);

// The per-pixel conversion, every sample looked up on its own: the plain
// form the fast converter below is tested against, sample for sample.
class ReferenceSampleConverter {
 public:
  explicit ReferenceSampleConverter(const PictureFormat& format);

  // The picture as the filter's pixels, `width` x `height`, unpadded; chroma
  // is replicated to every pixel it covers (mono: neutral chroma).
  void ToYc(const PicturePlanes& in, YcPixel* pixels) const;

  // The filter's result back into the planes of `out`. A pixel whose result
  // luma equals its converted input luma, clamped to 0..4095 as the filter
  // clamps it, keeps its input sample; chroma planes are copied from the
  // input. `view`: the result is a diagnostic
  // view, whose luma and chroma are all converted. `out` may be `in` itself
  // (the same pointers and strides); other overlaps are not allowed.
  void FromYc(const PicturePlanes& in, const YcPixel* result, bool view,
              const MutablePicturePlanes& out) const;

  // One row at a time, for a filter that reads and writes the picture
  // without an image of YC pixels: row r's luma, cb and cr as ToYc gives
  // them, and row r of FromYc's result (not a view) from the row's result
  // luma, with the chroma rows that begin at row r. StoreRow's `out` may be
  // `in`, each row stored once.
  void LumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const;
  void ChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb, int16_t* cr) const;
  void StoreRow(const PicturePlanes& in, const int16_t* luma, const MutablePicturePlanes& out,
                int32_t r) const;

 private:
  YcPixel PixelAt(const PicturePlanes& in, int32_t r, int32_t c) const;
  template <typename Sample>
  void ToYcPlanes(const PicturePlanes& in, YcPixel* pixels) const;
  template <typename Sample>
  void FromYcPlanes(const PicturePlanes& in, const YcPixel* result, bool view,
                    const MutablePicturePlanes& out) const;
  void RgbToYc(const PicturePlanes& in, YcPixel* pixels) const;
  void RgbFromYc(const PicturePlanes& in, const YcPixel* result, bool view,
                 const MutablePicturePlanes& out) const;

  PictureFormat format_;
  SampleRange range_;
  std::vector<int16_t> lumaToYc_;     // by sample value
  std::vector<int16_t> chromaToYc_;   // by sample value
  std::vector<uint16_t> ycToLuma_;    // by y + 32768
  std::vector<uint16_t> viewToLuma_;  // by v, 0..8191
};

// The same conversions, row by row with loops made for each layout: the
// result is byte for byte the reference's, in place too. A picture may be
// converted in bands of rows on several threads at once; the bands must not
// overlap.
class SampleConverter {
 public:
  // kScalar keeps to plain C++ loops, the form other machines get; the tests
  // check both against the reference.
  enum class Kernels { kBest, kScalar };

  explicit SampleConverter(const PictureFormat& format, Kernels kernels = Kernels::kBest);

  const PictureFormat& format() const { return format_; }

  // As ReferenceSampleConverter::ToYc and FromYc.
  void ToYc(const PicturePlanes& in, YcPixel* pixels) const;
  void FromYc(const PicturePlanes& in, const YcPixel* result, bool view,
              const MutablePicturePlanes& out) const;

  // Bands start on a multiple of this many rows (the rows one chroma row
  // covers), so that no chroma row is split between two bands.
  int32_t bandRowStep() const { return rowStep_; }

  // Rows `first` to `end` - 1 of the picture: `first` a multiple of
  // bandRowStep(), `end` too or the picture's height. ToYcRows writes those
  // rows of `pixels`, FromYcRows the luma of those rows of `out` and the
  // chroma rows they cover.
  void ToYcRows(const PicturePlanes& in, YcPixel* pixels, int32_t first, int32_t end) const;
  void FromYcRows(const PicturePlanes& in, const YcPixel* result, bool view,
                  const MutablePicturePlanes& out, int32_t first, int32_t end) const;

  // As the reference's LumaRow, ChromaRow and StoreRow. Rows of one picture
  // may be converted on several threads at once, each row stored once.
  // StoreRow also takes the row's luma as LumaRow gave it (`raw`), from
  // which it tells the samples the filter left alone without converting
  // them again.
  void LumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const;
  void ChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb, int16_t* cr) const;
  void StoreRow(const PicturePlanes& in, const int16_t* luma, const int16_t* raw,
                const MutablePicturePlanes& out, int32_t r) const;

  // Which ways the conversions take, for the tests: luma back by arithmetic
  // (bit depths to 12, where every legal sample survives the round trip)
  // rather than by table; vector code to the filter, back, and for a view's
  // luma.
  bool lumaBackByArithmetic() const { return arithmeticLuma_; }
  bool vectorToYc() const { return vectorToYc_; }
  bool vectorFromYc() const { return vectorFromYc_; }
  bool vectorView() const { return vectorView_; }
  // Vector code for an 8-bit picture's luma rows and chroma rows.
  bool vectorLumaRows() const { return vectorLumaRows_; }
  bool vectorChromaRows() const { return vectorChromaRows_; }
  // Vector code for StoreRow's luma.
  bool vectorRowsBack() const { return vectorRowsBack_; }

  // An 8-bit sample's filter value as the vector code computes it, in 16-bit
  // lanes: v * high + offset + floor((v * low + carryIn) / 65536), modulo
  // 2^16. Public for the tests.
  struct ByteFormula {
    uint16_t high = 0, low = 0, offset = 0, carryIn = 0;
    int16_t Apply(uint32_t v) const;
  };

 private:
  template <typename Sample>
  void ToYcPlanes(const PicturePlanes& in, YcPixel* pixels, int32_t first, int32_t end) const;
  template <typename Sample>
  void FromYcPlanes(const PicturePlanes& in, const YcPixel* result, const MutablePicturePlanes& out,
                    int32_t first, int32_t end) const;
  template <typename Sample>
  void ViewFromYcPlanes(const YcPixel* result, const MutablePicturePlanes& out, int32_t first,
                        int32_t end) const;
  void CopyPackedRows(const PicturePlanes& in, const MutablePicturePlanes& out, int32_t first,
                      int32_t end) const;
  // RGB layouts (sample_conversion_rgb.cpp).
  void MakeRgbTables();
  void RgbToYcRows(const PicturePlanes& in, YcPixel* pixels, int32_t first, int32_t end) const;
  void RgbFromYcRows(const PicturePlanes& in, const YcPixel* result, bool view,
                     const MutablePicturePlanes& out, int32_t first, int32_t end) const;
  void RgbLumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const;
  void RgbChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb, int16_t* cr) const;
  void RgbStoreRow(const PicturePlanes& in, const int16_t* luma, const MutablePicturePlanes& out,
                   int32_t r) const;

  PictureFormat format_;
  SampleRange range_;
  int shift_ = 0;  // PictureFormat::sampleShift()
  int32_t rowStep_ = 1;

  // To the filter. 8-bit: each sample's part of a pixel as a 64-bit word
  // (y | cb << 16 | cr << 32), so that a pixel is one OR and one store, and
  // for the vector code the two formulas that give the tables' values.
  std::vector<uint64_t> lumaWord_, cbWord_, crWord_;
  ByteFormula lumaFormula_, chromaFormula_;
  // By sample value (above 8 bits any 16-bit value).
  std::vector<int16_t> lumaToYc_, chromaToYc_;

  // Back. Luma by arithmetic, Y = clamp(lo + ((y * gain + 2048) >> 12), lo,
  // hi), where a sample below keepBelow or above keepAbove comes back as it
  // was when y is 0 or 4095 respectively, the values the filter's clamp
  // gives it, and every sample between comes back from its own y; else by
  // the tables. Every way is checked against the tables at construction and
  // used only where it gives their values for every input.
  bool arithmeticLuma_ = false;
  bool vectorToYc_ = false, vectorFromYc_ = false, vectorView_ = false;
  bool vectorLumaRows_ = false, vectorChromaRows_ = false, vectorRowsBack_ = false;
  int32_t lumaLow_ = 0, lumaHigh_ = 0, lumaGain_ = 0, keepBelow_ = 0, keepAbove_ = 0;
  std::vector<uint16_t> lumaBack_;    // by clamp(y, 0, 4096)
  std::vector<int16_t> untouched_;    // by sample value: its filter luma, clamped to 0..4095
  std::vector<uint16_t> chromaBack_;  // by clamp(c, -2048, 2048) + 2048
  std::vector<uint16_t> viewToLuma_;  // by v, 0..8191

  // RGB: each channel's part of Y', Cb and Cr in units of 2^-16, the
  // constants and the rounding half in the red tables (by channel value);
  // R, G and B's change by the 8-bit luma's (by change + 255).
  std::vector<int32_t> rgbTables_;  // yR yG yB cbR cbG cbB crR crG crB, 256 each
  std::vector<int16_t> rgbChange_;
};

}  // namespace quorvel
