// SPDX-License-Identifier: BSD-2-Clause
// A run of frames decoded from fuzzer bytes: for each frame its geometry,
// settings, isSaving answer, the allocation failures in force while it runs,
// and its samples. Frames of one run may differ in size, stride and settings,
// since the faults that matter sit between frames: buffers grown, or not, by
// one frame and used by the next. Layout of the input, in order:
//
//   byte run          bits 0-1: frames less one (1 to 4); bits 3-5: the
//                     thread count, by kThreadChoices; bits 6-7: the sample
//                     mode (0 raw, 1 palette, 2 and 3 nominal); bit 2 with
//                     mode 3: the work buffers cannot be had when the filter
//                     starts (rarely, since the start after such an input
//                     takes as long as some ten small frames)
//   per frame:
//     u16 a, u16 b    the geometry, see DecodeGeometry
//     byte padding    stride = width + padding: below 0xF0 padding % 17,
//                     else (padding & 15) * 64 + 17
//     byte inject     bit 0: every work buffer allocation fails during the
//                     frame; bit 1: the fast path's buffers cannot grow;
//                     bit 2: the pool starts at most (inject >> 4) & 3
//                     workers; bit 3: new settings follow (the first frame
//                     always reads them)
//     14 bytes        settings when read: 6 sliders (SliderValue, the
//                     low-difference threshold FlatThresholdValue), 7 check
//                     boxes (CheckValue), the isSaving answer (CheckValue)
//   rest              the samples, read on from frame to frame and repeated
//                     when they run out
//
// Sample modes: raw takes y, cb, cr as little-endian 16-bit words; palette
// reads four raw pixels and then picks one of them for each 2 bits (low bits
// first); nominal takes 4 bytes per pixel: y from the low 12 bits of the
// first two, cb and cr the next two as signed bytes times 4.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/fuzz_input.h"

using namespace quorvel;

namespace qvfuzz {

struct FrameGeometry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// Which frames a run draws. Small frames run some hundred times faster
// under the sanitizers; the large scale adds the geometries that grow the
// buffers past their first size and the frames split between threads.
enum class Scale { kSmall, kLarge };

// The sizes from which the fast path splits a frame between threads
// (32768 pixels and more): thin and square, so that a frame that starts the
// pool costs as little as it can.
inline constexpr FrameGeometry kSplittingShapes[8] = {
    {32768, 1, 32768}, {2048, 16, 2048}, {1024, 32, 1024}, {256, 128, 256},
    {128, 256, 128},   {182, 181, 182},  {64, 512, 64},    {17, 1928, 17}};

// 0: one thread per core.
inline constexpr int32_t kThreadChoices[8] = {0, 1, 2, 3, 4, 5, 8, 15};

struct FrameSpec {
  FrameGeometry g;
  // A geometry no host produces (stride below the width): the filter must
  // touch no pixel.
  bool malformed = false;
  bool workFails = false;
  bool fastFails = false;
  int32_t workerLimit = -1;  // -1: none
  devhost::Settings settings;
  int32_t isSaving = 0;
  std::vector<YcPixel> samples;  // width x height, row-major, unpadded
};

struct FrameRun {
  bool workFailsAtStart = false;
  int32_t threads = 0;
  std::vector<FrameSpec> frames;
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

// Mostly a value of the slider's range; an eighth of the bytes give values
// no editor sends, which the filter must still survive.
inline int32_t SliderValue(uint8_t b, int32_t lo, int32_t hi) {
  if (b < 0xE0) return lo + b % (hi - lo + 1);
  static constexpr int32_t kOdd[8] = {
      -1, 0,   101, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
      3,  -100};
  const int32_t v = kOdd[b & 7];
  return v == 0 ? hi + 1 : v;
}

// The low-difference threshold: the filter builds its flatness tables anew
// for every new value, which under the sanitizers takes as long as some
// five small frames; so bytes below 0x7B give one of a few values, the next
// 101 every value of the range once, and the last 32 values outside it, as
// SliderValue.
inline int32_t FlatThresholdValue(uint8_t b) {
  static constexpr int32_t kCommon[8] = {50, 0, 1, 100, 10, 25, 75, 99};
  if (b < 0x7B) return kCommon[b & 7];
  return b < 0xE0 ? b - 0x7B : SliderValue(b, 0, 100);
}

// Whether every slider lies in its range: the view checks hold only there.
inline bool SlidersInRange(const devhost::Settings& s) {
  const FilterTable* table = GetFilterTable();
  for (int t = 0; t < kTrackCount; ++t)
    if (s.tracks[t] < table->trackMinimums[t] || s.tracks[t] > table->trackMaximums[t])
      return false;
  return true;
}

// A side from 1 to `most` out of v: half the values give a side of at most
// most / 4, the other half every side once, since a frame's time goes with
// its area.
inline int32_t SmallSide(uint16_t v, int32_t most) {
  const int32_t quarter = most / 4;
  const int32_t r = v % (2 * most);
  return r < most ? 1 + r % quarter : 1 + (r - most);
}

// a >> 14 picks the kind of frame:
//   0     small: width 1 to 64 from a, height 1 to 48 from b, by SmallSide
//   1     small again; large scale: width 1 + a % 300, height 1 + b % 240,
//         b >> 14 of 1 making it tall (width 1 + width % 16, height x 5),
//         of 2 wide (width x 4, height 1 + height % 16)
//   2     tiny, width 1 + a % 8, height 1 + b % 8, where the smoothing's
//         neighbourhood reaches past the borders; large scale: a frame the
//         fast path splits between threads, kSplittingShapes[b % 8]
//   3     by b % 4: width 0; height 0; both 0; stride one short of the width
//         (width 2 + a % 63, height 2 + b % 47)
// The small scale never starts the pool: the sanitizers make a frame of
// 32768 pixels cost as much as a hundred small ones.
inline void DecodeGeometry(uint16_t a, uint16_t b, Scale scale, FrameSpec& f) {
  const int kind = a >> 14;
  int32_t w, h;
  if (kind == 0 || (kind == 1 && scale == Scale::kSmall)) {
    w = SmallSide(a, 64);
    h = SmallSide(b, 48);
  } else if (kind == 1) {
    w = 1 + (a & 0x3FFF) % 300;
    h = 1 + (b & 0x3FFF) % 240;
    if ((b >> 14) == 1) {
      w = 1 + w % 16;
      h *= 5;
    } else if ((b >> 14) == 2) {
      w *= 4;
      h = 1 + h % 16;
    }
  } else if (kind == 2 && scale == Scale::kSmall) {
    w = 1 + a % 8;
    h = 1 + b % 8;
  } else if (kind == 2) {
    const FrameGeometry& s = kSplittingShapes[b % 8];
    w = s.width;
    h = s.height;
  } else {
    w = 2 + a % 63;
    h = 2 + b % 47;
    switch (b % 4) {
      case 0:
        w = 0;
        break;
      case 1:
        h = 0;
        break;
      case 2:
        w = h = 0;
        break;
      default:
        f.malformed = true;
        break;
    }
  }
  f.g = {w, h, w};
}

inline void ReadSamples(CyclicBytes& bytes, int mode, std::vector<YcPixel>& out) {
  if (mode == 0) {
    for (YcPixel& p : out) {
      p.y = bytes.NextInt16();
      p.cb = bytes.NextInt16();
      p.cr = bytes.NextInt16();
    }
  } else if (mode == 1) {
    YcPixel palette[4];
    for (YcPixel& p : palette) p = {bytes.NextInt16(), bytes.NextInt16(), bytes.NextInt16()};
    uint8_t bits = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (i % 4 == 0) bits = bytes.Next();
      out[i] = palette[(bits >> (2 * (i % 4))) & 3];
    }
  } else {
    for (YcPixel& p : out) {
      const uint16_t lo = bytes.Next();
      const uint16_t y = static_cast<uint16_t>(lo | (bytes.Next() << 8)) & 0x0FFF;
      p.y = static_cast<int16_t>(y);
      p.cb = static_cast<int16_t>(static_cast<int8_t>(bytes.Next()) * 4);
      p.cr = static_cast<int16_t>(static_cast<int8_t>(bytes.Next()) * 4);
    }
  }
}

inline FrameRun DecodeFrameRun(const uint8_t* data, size_t size, Scale scale) {
  FuzzInput in(data, size);
  FrameRun run;
  const uint8_t head = in.Byte();
  const int count = 1 + (head & 3);
  run.workFailsAtStart = (head & 0xC4) == 0xC4;
  run.threads = kThreadChoices[(head >> 3) & 7];
  const int mode = (head >> 6) > 2 ? 2 : head >> 6;

  const FilterTable* table = GetFilterTable();
  devhost::Settings settings;
  int32_t isSaving = 0;
  run.frames.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FrameSpec& f = run.frames[static_cast<size_t>(i)];
    const uint16_t a = in.U16();
    const uint16_t b = in.U16();
    DecodeGeometry(a, b, scale, f);
    const uint8_t pad = in.Byte();
    f.g.stride =
        f.malformed ? f.g.width - 1 : f.g.width + (pad < 0xF0 ? pad % 17 : (pad & 15) * 64 + 17);
    const uint8_t inject = in.Byte();
    f.workFails = (inject & 1) != 0;
    f.fastFails = (inject & 2) != 0;
    f.workerLimit = (inject & 4) ? (inject >> 4) & 3 : -1;
    if (i == 0 || (inject & 8)) {
      for (int t = 0; t < kTrackCount; ++t)
        settings.tracks[t] =
            t == kLowDiffThreshold
                ? FlatThresholdValue(in.Byte())
                : SliderValue(in.Byte(), table->trackMinimums[t], table->trackMaximums[t]);
      for (int c = 0; c < kCheckCount; ++c) settings.checks[c] = CheckValue(in.Byte());
      isSaving = CheckValue(in.Byte());
    }
    f.settings = settings;
    f.isSaving = isSaving;
  }
  CyclicBytes bytes(in.rest(), in.restSize());
  for (FrameSpec& f : run.frames) {
    f.samples.resize(static_cast<size_t>(f.g.width) * static_cast<size_t>(f.g.height));
    ReadSamples(bytes, mode, f.samples);
  }
  return run;
}

// Check box values as the filter must read them: only exactly 1 is on.
inline devhost::Settings NormalisedSettings(const devhost::Settings& s) {
  devhost::Settings n = s;
  for (int32_t& c : n.checks) c = c == 1 ? 1 : 0;
  return n;
}

}  // namespace qvfuzz
