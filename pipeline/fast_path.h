// SPDX-License-Identifier: BSD-2-Clause
// The fast path: the frame callback's stages run by the dispatched row
// kernels, split into bands of rows across the instance's threads. Its output
// is the reference stages' output in every bit, whatever the thread count.
#pragma once

#include <cstdint>

#include "common/frame.h"
#include "common/settings_view.h"
#include "pipeline/filter_instance.h"
#include "pipeline/row_source.h"

namespace quorvel {

// One frame, from the first stage to the exchange of the two image pointers
// (which the caller does). False, with nothing touched, when the fast path's
// own buffers cannot be had; the caller then runs the reference stages.
bool FastFilterFrame(FilterInstance& instance, const SettingsView& settings, const Frame& frame);
// The same for a host that reads only the result: it is left in frame.edit,
// and frame.scratch is neither read nor written. False, with nothing touched,
// also for a frame that shows the interlace view (its isSaving asked).
bool FastFilterFrameInPlace(FilterInstance& instance, const SettingsView& settings,
                            const Frame& frame);

// One frame read from and written into a picture row by row (see
// PictureRows), as FilterFrameInPlace does it for an image: kFiltered;
// kPassedThrough, with the picture untouched, where that frame would pass
// through; kNeedsScratch, with nothing touched, for a frame that must go
// through an image of YC pixels: a diagnostic view shown, the reference
// stages asked for, or the fast path's buffers missing.
FrameOutcome FilterPictureFrame(FilterInstance& instance, const SettingsView& settings,
                                const PictureRows& picture, int32_t width, int32_t height);

// The stages one at a time, each with the reference stage's effects on the
// images; for the benchmarks and the tests. False when buffers are missing.
bool FastCountCombs(FilterInstance& instance, const Frame& geometry, const YcPixel* image,
                    YcPixel* map, bool writeMap, int32_t combLevel, int32_t* count);
bool FastCountCombsRaw(FilterInstance& instance, const Frame& geometry, const YcPixel* image,
                       YcPixel* map, bool writeMap, int32_t combLevel, int32_t* count);
bool FastBuildStrengthMap(FilterInstance& instance, const Frame& frame, int32_t lowDiffRange,
                          bool skinProtect, float flatLimit);
bool FastSmoothLuma(FilterInstance& instance, const Frame& frame, bool blurMode2, bool blur5x5,
                    float blurCoefficient);

}  // namespace quorvel
