// Y4M samples <-> the filter's YC samples.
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
#pragma once

#include <cstdint>
#include <vector>

#include "cli/stream_format.h"
#include "host/filter_table.h"

namespace quorvel {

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

class SampleConverter {
 public:
  explicit SampleConverter(const StreamFormat& format);

  // The frame as the filter's pixels, `width` x `height`, unpadded; chroma is
  // replicated to every pixel it covers (mono: neutral chroma).
  void ToYc(const SourceFrame& source, YcPixel* pixels) const;

  // The filter's result back in the stream's layout. A pixel whose result luma
  // equals its converted input luma keeps its input sample; chroma planes are
  // copied from the input. `view`: the result is a diagnostic view, whose luma
  // and chroma are all converted.
  void FromYc(const SourceFrame& source, const YcPixel* result, bool view,
              std::vector<uint8_t>& out) const;

 private:
  template <typename Sample>
  void ToYcPlanes(const SourceFrame& source, YcPixel* pixels) const;
  template <typename Sample>
  void FromYcPlanes(const SourceFrame& source, const YcPixel* result, bool view,
                    std::vector<uint8_t>& out) const;

  StreamFormat format_;
  SampleRange range_;
  std::vector<int16_t> lumaToYc_;     // by sample value
  std::vector<int16_t> chromaToYc_;   // by sample value
  std::vector<uint16_t> ycToLuma_;    // by y + 32768
  std::vector<uint16_t> viewToLuma_;  // by v, 0..8191
};

}  // namespace quorvel
