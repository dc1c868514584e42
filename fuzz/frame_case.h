// One frame case decoded from fuzzer bytes: geometry, settings, the isSaving
// answer and the samples. Layout of the input, in order:
//
//   u16 width, u16 height     each modulo 301 when its top bit is set, else
//                             modulo 41 (small frames run many times faster)
//   byte shape                bits 0-1: 1 tall (height x 4, width modulo 16),
//                             2 wide (width x 4, height modulo 16), else as is;
//                             bit 2: the stride padding counts in steps of 8;
//                             bit 3: a second frame follows with width and
//                             height exchanged
//   byte padding              stride = width + padding
//   6 bytes                   sliders, each mapped into the table's range
//   7 bytes                   check boxes, see CheckValue
//   1 byte                    the isSaving answer, like a check box
//   byte sample mode          modulo 3: 0 raw, 1 palette, 2 nominal
//   rest                      the samples, repeated to fill the frame
//
// Sample modes: raw takes y, cb, cr as little-endian 16-bit words; palette
// reads four raw pixels and then picks one of them for each 2 bits (low bits
// first); nominal takes 4 bytes per pixel: y from the low 12 bits of the
// first two, cb and cr the next two as signed bytes times 4.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/fuzz_input.h"

namespace qvfuzz {

struct FrameGeometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

struct FrameCase {
  FrameGeometry first;
  bool hasSecond = false;
  FrameGeometry second;  // width and height of the first exchanged
  devhost::Settings settings;
  int32_t isSaving = 0;
  std::vector<YcPixel> samples;  // enough for the larger frame, row-major unpadded
};

// Mostly 0 and 1; a quarter of the bytes give values a check box may hold but
// that do not count as on, several of them with low bits that read as 1.
inline int32_t CheckValue(uint8_t b) {
  if (b < 0xC0) return b & 1;
  static constexpr int32_t kOdd[8] = {2,
                                      -1,
                                      257,
                                      65537,
                                      std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(),
                                      -255,
                                      3};
  return kOdd[b & 7];
}

inline FrameCase DecodeFrameCase(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  FrameCase fc;
  const auto side = [](uint16_t v) { return static_cast<int32_t>(v & 0x8000 ? v % 301 : v % 41); };
  int32_t w = side(in.U16());
  int32_t h = side(in.U16());
  const uint8_t shape = in.Byte();
  const uint8_t padByte = in.Byte();
  if ((shape & 3) == 1) {
    h *= 4;
    w %= 16;
  } else if ((shape & 3) == 2) {
    w *= 4;
    h %= 16;
  }
  const int32_t pad = (shape & 4) ? padByte * 8 : padByte;
  fc.first = {w, h, w + pad};
  fc.hasSecond = (shape & 8) != 0;
  fc.second = {h, w, h + pad};

  const FilterTable* table = GetFilterTable();
  for (int t = 0; t < kTrackCount; ++t) {
    const int32_t lo = table->trackMinimums[t];
    const int32_t span = table->trackMaximums[t] - lo + 1;
    fc.settings.tracks[t] = lo + in.Byte() % span;
  }
  for (int c = 0; c < kCheckCount; ++c) fc.settings.checks[c] = CheckValue(in.Byte());
  fc.isSaving = CheckValue(in.Byte());
  const int mode = in.Byte() % 3;

  CyclicBytes bytes(in.rest(), in.restSize());
  fc.samples.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (mode == 0) {
    for (YcPixel& p : fc.samples) {
      p.y = bytes.NextInt16();
      p.cb = bytes.NextInt16();
      p.cr = bytes.NextInt16();
    }
  } else if (mode == 1) {
    YcPixel palette[4];
    for (YcPixel& p : palette) p = {bytes.NextInt16(), bytes.NextInt16(), bytes.NextInt16()};
    uint8_t bits = 0;
    for (size_t i = 0; i < fc.samples.size(); ++i) {
      if (i % 4 == 0) bits = bytes.Next();
      fc.samples[i] = palette[(bits >> (2 * (i % 4))) & 3];
    }
  } else {
    for (YcPixel& p : fc.samples) {
      const uint16_t lo = bytes.Next();
      const uint16_t y = static_cast<uint16_t>(lo | (bytes.Next() << 8)) & 0x0FFF;
      p.y = static_cast<int16_t>(y);
      p.cb = static_cast<int16_t>(static_cast<int8_t>(bytes.Next()) * 4);
      p.cr = static_cast<int16_t>(static_cast<int8_t>(bytes.Next()) * 4);
    }
  }
  return fc;
}

// Check box values as the filter must read them: only exactly 1 is on.
inline devhost::Settings NormalisedSettings(const devhost::Settings& s) {
  devhost::Settings n = s;
  for (int32_t& c : n.checks) c = c == 1 ? 1 : 0;
  return n;
}

}  // namespace qvfuzz
