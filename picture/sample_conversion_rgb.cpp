// SPDX-License-Identifier: BSD-2-Clause
// The fast converter's RGB rows: each channel's part of Y', Cb and Cr looked
// up in a table, so that a pixel is nine loads, three sums and the 8-bit
// path's own tables; the reference (ReferenceSampleConverter) computes the
// same arithmetic pixel by pixel.
#include <algorithm>
#include <cstring>

#include "picture/sample_conversion.h"

namespace quorvel {

namespace {

enum Table { kYR, kYG, kYB, kCbR, kCbG, kCbB, kCrR, kCrG, kCrB, kTables };

// Pixel i of a row as one 64-bit word (y | cb << 16 | cr << 32) with 8
// bytes, the two past it falling on the next pixel, which is stored after
// it; the row's last pixel takes exactly its 6 bytes.
inline void PutPixel(uint8_t* row, size_t i, uint64_t word, bool last) {
  std::memcpy(row + 6 * i, &word, last ? 6 : 8);
}

}  // namespace

void SampleConverter::MakeRgbTables() {
  const RgbMatrix& m = RgbMatrixOf(format_.bt601);
  const int32_t coefficient[kTables] = {m.yr,   m.yg,   m.yb,  m.cbR, m.cbG,
                                        m.half, m.half, m.crG, m.crB};
  rgbTables_.assign(256 * kTables, 0);
  for (int t = 0; t < kTables; ++t)
    for (int32_t v = 0; v < 256; ++v) rgbTables_[t * 256 + v] = coefficient[t] * v;
  // The constant terms and the half that rounds, once per sum.
  for (int32_t v = 0; v < 256; ++v) {
    rgbTables_[kYR * 256 + v] += 16 * 65536 + 32768;
    rgbTables_[kCbR * 256 + v] += 128 * 65536 + 32768;
    rgbTables_[kCrR * 256 + v] += 128 * 65536 + 32768;
  }
  rgbChange_.resize(511);
  for (int32_t d = -255; d <= 255; ++d)
    rgbChange_[d + 255] = static_cast<int16_t>(RgbLumaChange(d));
}

void SampleConverter::RgbToYcRows(const PicturePlanes& in, YcPixel* pixels, int32_t first,
                                  int32_t end) const {
  const int32_t* t = rgbTables_.data();
  const int red = format_.redByte(), blue = format_.blueByte();
  const size_t w = static_cast<size_t>(format_.width);
  for (int32_t r = first; r < end; ++r) {
    const uint8_t* row = in.data[0] + r * in.stride[0];
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels + static_cast<size_t>(r) * w);
    for (size_t c = 0; c < w; ++c) {
      const uint8_t* p = row + 4 * c;
      const uint32_t R = p[red], G = p[1], B = p[blue];
      // Every sum is positive and its result within 16..240 (see RgbMatrix).
      const int32_t y = (t[kYR * 256 + R] + t[kYG * 256 + G] + t[kYB * 256 + B]) >> 16;
      const int32_t cb = (t[kCbR * 256 + R] + t[kCbG * 256 + G] + t[kCbB * 256 + B]) >> 16;
      const int32_t cr = (t[kCrR * 256 + R] + t[kCrG * 256 + G] + t[kCrB * 256 + B]) >> 16;
      PutPixel(out, c, lumaWord_[y] | cbWord_[cb] | crWord_[cr], c + 1 == w);
    }
  }
}

void SampleConverter::RgbFromYcRows(const PicturePlanes& in, const YcPixel* result, bool view,
                                    const MutablePicturePlanes& out, int32_t first,
                                    int32_t end) const {
  const int32_t* t = rgbTables_.data();
  const RgbMatrix& m = RgbMatrixOf(format_.bt601);
  const int red = format_.redByte(), blue = format_.blueByte();
  const size_t w = static_cast<size_t>(format_.width);
  for (int32_t r = first; r < end; ++r) {
    const uint8_t* from = in.data[0] + r * in.stride[0];
    uint8_t* to = out.data[0] + r * out.stride[0];
    const YcPixel* row = result + static_cast<size_t>(r) * w;
    for (size_t c = 0; c < w; ++c) {
      // All four bytes are read before any is written: `out` may be `in`.
      uint8_t pixel[4];
      std::memcpy(pixel, from + 4 * c, 4);
      const int32_t y = row[c].y;
      if (view) {
        // The diagnostic views are previews: the plain arithmetic serves.
        const Rgb rgb =
            YccToRgb(viewToLuma_[std::clamp<int32_t>(y, 0, kViewLumaMaximum)],
                     chromaBack_[std::clamp<int32_t>(row[c].cb, -2048, 2048) + 2048],
                     chromaBack_[std::clamp<int32_t>(row[c].cr, -2048, 2048) + 2048], m);
        pixel[red] = static_cast<uint8_t>(rgb.r);
        pixel[1] = static_cast<uint8_t>(rgb.g);
        pixel[blue] = static_cast<uint8_t>(rgb.b);
      } else {
        const int32_t luma =
            (t[kYR * 256 + pixel[red]] + t[kYG * 256 + pixel[1]] + t[kYB * 256 + pixel[blue]]) >>
            16;
        if (y != untouched_[luma]) {
          const int32_t change = rgbChange_[lumaBack_[std::clamp(y, 0, 4096)] - luma + 255];
          for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<uint8_t>(std::clamp(pixel[k] + change, 0, 255));
        }
      }
      // Unchanged pixels are written too: out of place they are the copy.
      std::memcpy(to + 4 * c, pixel, 4);
    }
  }
}

void SampleConverter::RgbLumaRow(const PicturePlanes& in, int32_t r, int16_t* luma) const {
  const int32_t* t = rgbTables_.data();
  const int red = format_.redByte(), blue = format_.blueByte();
  const uint8_t* row = in.data[0] + r * in.stride[0];
  for (int32_t c = 0; c < format_.width; ++c) {
    const uint8_t* p = row + 4 * static_cast<size_t>(c);
    luma[c] =
        lumaToYc_[(t[kYR * 256 + p[red]] + t[kYG * 256 + p[1]] + t[kYB * 256 + p[blue]]) >> 16];
  }
}

void SampleConverter::RgbChromaRow(const PicturePlanes& in, int32_t r, int16_t* cb,
                                   int16_t* cr) const {
  const int32_t* t = rgbTables_.data();
  const int red = format_.redByte(), blue = format_.blueByte();
  const uint8_t* row = in.data[0] + r * in.stride[0];
  for (int32_t c = 0; c < format_.width; ++c) {
    const uint8_t* p = row + 4 * static_cast<size_t>(c);
    const uint32_t R = p[red], G = p[1], B = p[blue];
    cb[c] = chromaToYc_[(t[kCbR * 256 + R] + t[kCbG * 256 + G] + t[kCbB * 256 + B]) >> 16];
    cr[c] = chromaToYc_[(t[kCrR * 256 + R] + t[kCrG * 256 + G] + t[kCrB * 256 + B]) >> 16];
  }
}

void SampleConverter::RgbStoreRow(const PicturePlanes& in, const int16_t* luma,
                                  const MutablePicturePlanes& out, int32_t r) const {
  const int32_t* t = rgbTables_.data();
  const int red = format_.redByte(), blue = format_.blueByte();
  const uint8_t* from = in.data[0] + r * in.stride[0];
  uint8_t* to = out.data[0] + r * out.stride[0];
  for (size_t c = 0; c < static_cast<size_t>(format_.width); ++c) {
    // All four bytes are read before any is written: `out` may be `in`.
    uint8_t pixel[4];
    std::memcpy(pixel, from + 4 * c, 4);
    const int32_t y = luma[c];
    const int32_t own =
        (t[kYR * 256 + pixel[red]] + t[kYG * 256 + pixel[1]] + t[kYB * 256 + pixel[blue]]) >> 16;
    if (y != untouched_[own]) {
      const int32_t change = rgbChange_[lumaBack_[std::clamp(y, 0, 4096)] - own + 255];
      for (int k = 0; k < 3; ++k)
        pixel[k] = static_cast<uint8_t>(std::clamp(pixel[k] + change, 0, 255));
    }
    std::memcpy(to + 4 * c, pixel, 4);
  }
}

}  // namespace quorvel
