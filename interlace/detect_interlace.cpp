// SPDX-License-Identifier: BSD-2-Clause
#include "interlace/detect_interlace.h"

#include "interlace/comb_counters.h"

namespace quorvel {

namespace {

// Decides whether a frame is interlaced from the combs in its luma. DetectInterlace counts the
// edit image and passes the count to JudgeInterlace, which calls back for a second count only if
// the first exceeds its limit and the two-pass check is on. That second count overwrites the
// frame's scratch image and reuses the column buffers.
inline int16_t Half(int16_t a, int16_t b) {
  // Truncates toward zero: -3 gives -1.
  return static_cast<int16_t>((static_cast<int32_t>(a) + static_cast<int32_t>(b)) / 2);
}

}  // namespace

void BuildEvenFieldImage(const Frame& frame, const YcPixel* source, YcPixel* target) {
  const size_t stride = static_cast<size_t>(frame.stride);
  for (int32_t i = 0; i < frame.height; ++i) {
    YcPixel* out = target + i * stride;
    if (i % 2 == 0) {
      const YcPixel* in = source + i * stride;
      for (int32_t x = 0; x < frame.width; ++x) out[x] = in[x];
      continue;
    }
    const YcPixel* above = source + (i - 1) * stride;
    // With height 4, row 3 has no row below, so row 2 stands in for it and is averaged with
    // itself.
    const YcPixel* below = i + 1 < frame.height ? source + (i + 1) * stride : above;
    for (int32_t x = 0; x < frame.width; ++x) {
      out[x].y = Half(above[x].y, below[x].y);
      out[x].cb = Half(above[x].cb, below[x].cb);
      out[x].cr = Half(above[x].cr, below[x].cr);
    }
  }
}

InterlaceDecision DetectInterlace(const SettingsView& settings, const Frame& frame,
                                  const WorkBuffers& buffers, int32_t combLevel) {
  InterlaceDecision decision;
  decision.viewRequested = InterlaceViewRequested(settings);
  const CombScratch scratch{buffers.columnScratchA, buffers.columnScratchB};
  const int32_t count =
      CountCombs(frame, frame.edit, buffers.combImage, decision.viewRequested, combLevel, scratch);
  JudgeInterlace(
      settings, count,
      [&] {
        BuildEvenFieldImage(frame, frame.edit, frame.scratch);
        // Passing false keeps the comb map of the frame itself from the first count.
        return CountCombsRaw(frame, frame.scratch, buffers.combImage, false, combLevel, scratch);
      },
      decision);
  return decision;
}

}  // namespace quorvel
