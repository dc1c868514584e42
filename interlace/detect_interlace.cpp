#include "interlace/detect_interlace.h"

#include "host/settings.h"
#include "interlace/comb_counters.h"

namespace {

inline int16_t Half(int16_t a, int16_t b) {
  // Truncates toward zero: -3 gives -1.
  return static_cast<int16_t>((static_cast<int32_t>(a) + static_cast<int32_t>(b)) / 2);
}

}  // namespace

void BuildEvenFieldImage(const FrameInfo& frame, const YcPixel* source, YcPixel* target) {
  const size_t stride = static_cast<size_t>(frame.stride);
  for (int32_t i = 0; i < frame.height; ++i) {
    YcPixel* out = target + i * stride;
    if (i % 2 == 0) {
      const YcPixel* in = source + i * stride;
      for (int32_t x = 0; x < frame.width; ++x) out[x] = in[x];
      continue;
    }
    const YcPixel* above = source + (i - 1) * stride;
    const YcPixel* below = i + 1 < frame.height ? source + (i + 1) * stride : above;
    for (int32_t x = 0; x < frame.width; ++x) {
      out[x].y = Half(above[x].y, below[x].y);
      out[x].cb = Half(above[x].cb, below[x].cb);
      out[x].cr = Half(above[x].cr, below[x].cr);
    }
  }
}

InterlaceDecision DetectInterlace(const FilterTable* fp, const FrameInfo& frame,
                                  const WorkBuffers& buffers, int32_t combLevel) {
  InterlaceDecision decision;
  const bool saving = HostIsSaving(fp, frame.editHandle);
  decision.viewRequested = !saving && CheckOn(fp, kShowInterlace);

  const CombScratch scratch{buffers.columnScratchA, buffers.columnScratchB};
  const int32_t count =
      CountCombs(frame, frame.edit, buffers.combImage, decision.viewRequested, combLevel, scratch);
  decision.combs = count;
  const int64_t countLimit = static_cast<int64_t>(TrackValue(fp, kInterlaceCount)) * 10;
  if (count <= countLimit) return decision;
  decision.interlaced = true;

  if (CheckOn(fp, kInterlaceTwoPass)) {
    BuildEvenFieldImage(frame, frame.edit, frame.scratch);
    const int32_t count2 =
        CountCombsRaw(frame, frame.scratch, buffers.combImage, false, combLevel, scratch);
    decision.evenFieldCombs = count2;
    const int64_t twoPassLimit = static_cast<int64_t>(TrackValue(fp, kInterlaceCount2)) * 170;
    if (count2 > twoPassLimit) decision.interlaced = false;
  }
  return decision;
}
