// One frame of an instance: runs the stages in order and hands the result
// back by exchanging the two image pointers.
#include <algorithm>
#include <cstring>

#include "host/filter_instance.h"
#include "host/settings.h"
#include "interlace/detect_interlace.h"
#include "interlace/field_order.h"
#include "interlace/interlace_view.h"
#include "pipeline/fast_path.h"
#include "smoothing/smooth_luma.h"
#include "strength/strength_map.h"
#include "strength/strength_view.h"

namespace {

void ExchangeImages(FrameInfo* fpip) {
  std::swap(fpip->edit, fpip->scratch);
}

// Used when the work buffers cannot hold the frame: the output is the input.
void PassThrough(FrameInfo* fpip) {
  for (int32_t r = 0; r < fpip->height; ++r) {
    const size_t row = static_cast<size_t>(r) * static_cast<size_t>(fpip->stride);
    std::memcpy(fpip->scratch + row, fpip->edit + row,
                static_cast<size_t>(fpip->width) * sizeof(YcPixel));
  }
}

}  // namespace

FrameOutcome FilterFrame(FilterInstance& instance, const FilterTable* fp, FrameInfo* fpip) {
  // A geometry no host produces touches no pixel at all.
  if (fpip->width < 0 || fpip->height < 0 || (fpip->height > 0 && fpip->stride < fpip->width)) {
    ExchangeImages(fpip);
    return FrameOutcome::kUntouched;
  }
  if (!FitWorkBuffers(instance.buffers, fpip->width, fpip->height, fpip->stride)) {
    PassThrough(fpip);
    ExchangeImages(fpip);
    return FrameOutcome::kPassedThrough;
  }
  const WorkBuffers& buffers = instance.buffers;
  if (!instance.options.referenceStages && FastFilterFrame(instance, fp, *fpip)) {
    ExchangeImages(fpip);
    return FrameOutcome::kFiltered;
  }
  const DerivedThresholds& thresholds = instance.thresholds;

  InterlaceDecision decision;
  instance.report = FrameReport{};
  if (CheckOn(fp, kInterlace)) {
    decision = DetectInterlace(fp, *fpip, buffers, thresholds.combLevel);
    instance.report = FrameReport{decision.combs, decision.evenFieldCombs, decision.interlaced,
                                  decision.interlaced && !decision.viewRequested};
    if (decision.viewRequested) {
      ApplyInterlaceView(*fpip, buffers.combImage, decision.interlaced);
      ExchangeImages(fpip);
      return FrameOutcome::kFiltered;
    }
    if (decision.interlaced) SeparateFields(*fpip);
  }

  BuildStrengthMap(*fpip, TrackValue(fp, kLowDiffRange), CheckOn(fp, kSkinProtect),
                   thresholds.flatLimit, buffers.blockMap, buffers.lineScratch);

  if (CheckOn(fp, kShowStrength)) {
    ApplyStrengthView(*fpip);
  } else {
    SmoothLuma(*fpip, CheckOn(fp, kBlurMode2), CheckOn(fp, kBlur5x5), thresholds.blurCoefficient);
  }

  if (decision.interlaced) WeaveFields(*fpip);
  ExchangeImages(fpip);
  return FrameOutcome::kFiltered;
}

FrameOutcome FilterFrameInPlace(FilterInstance& instance, const FilterTable* fp, FrameInfo* fpip) {
  if (fpip->width <= 0 || fpip->height <= 0 || fpip->stride < fpip->width)
    return FrameOutcome::kNeedsScratch;
  // The same buffers as FilterFrame's, so that a frame passes through exactly
  // when it would there.
  if (!FitWorkBuffers(instance.buffers, fpip->width, fpip->height, fpip->stride))
    return FrameOutcome::kPassedThrough;
  if (!instance.options.referenceStages && FastFilterFrameInPlace(instance, fp, *fpip))
    return FrameOutcome::kFiltered;
  return FrameOutcome::kNeedsScratch;
}
