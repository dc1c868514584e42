// SPDX-License-Identifier: BSD-2-Clause
// One frame of an instance: runs the stages in order and hands the result
// back by exchanging the two image pointers.
#include <algorithm>
#include <cstring>

#include "interlace/detect_interlace.h"
#include "interlace/field_order.h"
#include "interlace/interlace_view.h"
#include "pipeline/fast_path.h"
#include "pipeline/filter_instance.h"
#include "smoothing/smooth_luma.h"
#include "strength/strength_map.h"
#include "strength/strength_view.h"

namespace quorvel {

namespace {

void ExchangeImages(Frame* frame) {
  std::swap(frame->edit, frame->scratch);
}

// Used when the work buffers cannot hold the frame: the output is the input.
void PassThrough(Frame* frame) {
  for (int32_t r = 0; r < frame->height; ++r) {
    const size_t row = static_cast<size_t>(r) * static_cast<size_t>(frame->stride);
    std::memcpy(frame->scratch + row, frame->edit + row,
                static_cast<size_t>(frame->width) * sizeof(YcPixel));
  }
}

}  // namespace

FrameOutcome FilterFrame(FilterInstance& instance, const SettingsView& settings, Frame* frame) {
  // A geometry no host produces touches no pixel at all.
  if (frame->width < 0 || frame->height < 0 ||
      (frame->height > 0 && frame->stride < frame->width)) {
    ExchangeImages(frame);
    return FrameOutcome::kUntouched;
  }
  if (!FitWorkBuffers(instance.buffers, frame->width, frame->height, frame->stride)) {
    PassThrough(frame);
    ExchangeImages(frame);
    return FrameOutcome::kPassedThrough;
  }
  const WorkBuffers& buffers = instance.buffers;
  if (!instance.options.referenceStages && FastFilterFrame(instance, settings, *frame)) {
    ExchangeImages(frame);
    return FrameOutcome::kFiltered;
  }
  const DerivedThresholds& thresholds = instance.thresholds;

  InterlaceDecision decision;
  instance.report = FrameReport{};
  if (CheckOn(settings, kInterlace)) {
    decision = DetectInterlace(settings, *frame, buffers, thresholds.combLevel);
    instance.report = FrameReport{decision.combs, decision.evenFieldCombs, decision.interlaced,
                                  decision.interlaced && !decision.viewRequested};
    if (decision.viewRequested) {
      ApplyInterlaceView(*frame, buffers.combImage, decision.interlaced);
      ExchangeImages(frame);
      return FrameOutcome::kFiltered;
    }
    if (decision.interlaced) SeparateFields(*frame);
  }

  BuildStrengthMap(*frame, TrackValue(settings, kLowDiffRange), CheckOn(settings, kSkinProtect),
                   thresholds.flatLimit, buffers.blockMap, buffers.lineScratch);

  if (CheckOn(settings, kShowStrength)) {
    ApplyStrengthView(*frame);
  } else {
    SmoothLuma(*frame, CheckOn(settings, kBlurMode2), CheckOn(settings, kBlur5x5),
               thresholds.blurCoefficient);
  }

  if (decision.interlaced) WeaveFields(*frame);
  ExchangeImages(frame);
  return FrameOutcome::kFiltered;
}

FrameOutcome FilterFrameInPlace(FilterInstance& instance, const SettingsView& settings,
                                Frame* frame) {
  if (frame->width <= 0 || frame->height <= 0 || frame->stride < frame->width)
    return FrameOutcome::kNeedsScratch;
  // The same buffers as FilterFrame's, so that a frame passes through exactly
  // when it would there.
  if (!FitWorkBuffers(instance.buffers, frame->width, frame->height, frame->stride))
    return FrameOutcome::kPassedThrough;
  if (!instance.options.referenceStages && FastFilterFrameInPlace(instance, settings, *frame))
    return FrameOutcome::kFiltered;
  return FrameOutcome::kNeedsScratch;
}

}  // namespace quorvel
