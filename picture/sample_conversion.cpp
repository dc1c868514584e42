#include "picture/sample_conversion.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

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

int64_t RoundDiv(int64_t num, int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

int16_t LumaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv(sample * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 16 * s) * 4096, 219 * s));
}

int16_t ChromaToYc(int64_t sample, SampleRange r) {
  if (r.fullRange) return ToInt16(RoundDiv((sample - (Maximum(r) + 1) / 2) * 4096, Maximum(r)));
  const int64_t s = Scale(r);
  return ToInt16(RoundDiv((sample - 128 * s) * 4096, 224 * s));
}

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

uint16_t ViewLumaToSample(int32_t v, SampleRange r) {
  const int64_t clamped = std::clamp<int32_t>(v, 0, kViewLumaMaximum);
  if (r.fullRange) return static_cast<uint16_t>(RoundDiv(clamped * Maximum(r), kViewLumaMaximum));
  const int64_t s = Scale(r);
  return static_cast<uint16_t>(16 * s + RoundDiv(clamped * 219 * s, kViewLumaMaximum));
}

ReferenceSampleConverter::ReferenceSampleConverter(const PictureFormat& format)
    : format_(format), range_{format.bitDepth, format.fullRange} {
  // High-depth pictures can hold any 16-bit value, in range or not.
  const size_t samples = format_.bitDepth > 8 ? 65536 : 256;
  lumaToYc_.resize(samples);
  chromaToYc_.resize(samples);
  for (size_t v = 0; v < samples; ++v) {
    lumaToYc_[v] = LumaToYc(static_cast<int64_t>(v), range_);
    chromaToYc_[v] = ChromaToYc(static_cast<int64_t>(v), range_);
  }
  ycToLuma_.resize(65536);
  for (int32_t y = INT16_MIN; y <= INT16_MAX; ++y) ycToLuma_[y + 32768] = YcToLuma(y, range_);
  viewToLuma_.resize(kViewLumaMaximum + 1);
  for (int32_t v = 0; v <= kViewLumaMaximum; ++v) viewToLuma_[v] = ViewLumaToSample(v, range_);
}

void ReferenceSampleConverter::ToYc(const PicturePlanes& in, YcPixel* pixels) const {
  if (format_.bitDepth > 8) {
    ToYcPlanes<Word>(in, pixels);
  } else {
    ToYcPlanes<Byte>(in, pixels);
  }
}

template <typename Sample>
void ReferenceSampleConverter::ToYcPlanes(const PicturePlanes& in, YcPixel* pixels) const {
  const int32_t w = format_.width, h = format_.height;
  for (int32_t r = 0; r < h; ++r) {
    YcPixel* row = pixels + static_cast<size_t>(r) * w;
    const uint8_t* luma = in.data[0] + r * in.stride[0];
    for (int32_t c = 0; c < w; ++c) {
      row[c].y = lumaToYc_[Sample::Get(luma, c)];
      if (format_.hasChroma) {
        const ptrdiff_t chromaRow = r >> format_.chromaShiftY;
        const uint8_t* cb = in.data[1] + chromaRow * in.stride[1];
        const uint8_t* cr = in.data[2] + chromaRow * in.stride[2];
        const size_t at = static_cast<size_t>(c >> format_.chromaShiftX);
        row[c].cb = chromaToYc_[Sample::Get(cb, at)];
        row[c].cr = chromaToYc_[Sample::Get(cr, at)];
      } else {
        row[c].cb = row[c].cr = 0;
      }
    }
  }
}

void ReferenceSampleConverter::FromYc(const PicturePlanes& in, const YcPixel* result, bool view,
                                      const MutablePicturePlanes& out) const {
  if (format_.bitDepth > 8) {
    FromYcPlanes<Word>(in, result, view, out);
  } else {
    FromYcPlanes<Byte>(in, result, view, out);
  }
}

template <typename Sample>
void ReferenceSampleConverter::FromYcPlanes(const PicturePlanes& in, const YcPixel* result,
                                            bool view, const MutablePicturePlanes& out) const {
  const int32_t w = format_.width, h = format_.height;
  for (int32_t r = 0; r < h; ++r) {
    const YcPixel* row = result + static_cast<size_t>(r) * w;
    const uint8_t* original = in.data[0] + r * in.stride[0];
    uint8_t* luma = out.data[0] + r * out.stride[0];
    for (int32_t c = 0; c < w; ++c) {
      if (view) {
        Sample::Put(luma, c, viewToLuma_[std::clamp<int32_t>(row[c].y, 0, kViewLumaMaximum)]);
        continue;
      }
      // Read before the write: `out` may be `in`.
      const uint32_t sample = Sample::Get(original, c);
      const int16_t y = row[c].y;
      // The filter first clamps luma to 0..4095; a pixel it then left alone
      // keeps its sample, super-white and sub-black included.
      const int16_t untouched = std::clamp<int16_t>(lumaToYc_[sample], 0, 4095);
      Sample::Put(luma, c, y == untouched ? sample : ycToLuma_[y + 32768]);
    }
  }
  if (!format_.hasChroma) return;
  const int32_t cw = format_.chromaWidth(), ch = format_.chromaHeight();
  for (int plane = 1; plane <= 2; ++plane) {
    for (int32_t r = 0; r < ch; ++r) {
      uint8_t* to = out.data[plane] + r * out.stride[plane];
      const uint8_t* from = in.data[plane] + r * in.stride[plane];
      if (!view) {
        // The filter never changes chroma. In place there is nothing to copy
        // (and memcpy onto itself is undefined).
        if (to != from) std::memcpy(to, from, format_.chromaRowBytes());
        continue;
      }
      // A view's chroma is the view's own (the same for every pixel of a
      // view): each chroma sample takes the pixel at its top-left corner.
      for (int32_t c = 0; c < cw; ++c) {
        const YcPixel& p = result[static_cast<size_t>(r << format_.chromaShiftY) * w +
                                  (c << format_.chromaShiftX)];
        Sample::Put(to, c, YcToChroma(plane == 1 ? p.cb : p.cr, range_));
      }
    }
  }
}

}  // namespace quorvel
