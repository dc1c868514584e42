// SPDX-License-Identifier: BSD-2-Clause
// The interlace decision for one frame.
#pragma once

#include "common/frame.h"
#include "common/settings_view.h"
#include "common/work_buffers.h"

namespace quorvel {

struct InterlaceDecision {
  bool interlaced = false;
  bool viewRequested = false;
  int32_t combs = 0;           // the frame's count
  int32_t evenFieldCombs = 0;  // the two-pass count, 0 when it did not run
};

// Whether the interlace view is wanted: ShowInterlace on and the output not
// being saved. The one place a frame asks whether it is saved, once.
inline bool InterlaceViewRequested(const SettingsView& settings) {
  const bool saving = IsSaving(settings);
  return !saving && CheckOn(settings, kShowInterlace);
}

// The judgement on a frame's comb count: more than InterlaceCount x 10 is
// interlaced, unless the two-pass check is on and the even field's count,
// which `countEvenField()` gives and is asked only then, is more than
// InterlaceCount2 x 170. Sets interlaced, combs and evenFieldCombs.
template <typename CountEvenField>
void JudgeInterlace(const SettingsView& settings, int32_t combs, CountEvenField countEvenField,
                    InterlaceDecision& decision) {
  decision.combs = combs;
  const int64_t countLimit = static_cast<int64_t>(TrackValue(settings, kInterlaceCount)) * 10;
  decision.interlaced = combs > countLimit;
  if (!decision.interlaced || !CheckOn(settings, kInterlaceTwoPass)) return;
  decision.evenFieldCombs = countEvenField();
  const int64_t twoPassLimit = static_cast<int64_t>(TrackValue(settings, kInterlaceCount2)) * 170;
  if (decision.evenFieldCombs > twoPassLimit) decision.interlaced = false;
}

// The reference stage: asks whether the view is wanted, counts the frame's
// combs (writing the comb map only when it is) and judges them, building
// the even-field image in the scratch image for the two-pass check.
InterlaceDecision DetectInterlace(const SettingsView& settings, const Frame& frame,
                                  const WorkBuffers& buffers, int32_t combLevel);

// Builds the even-field image: even rows copied, each odd row the average of
// its two neighbours (the row above alone at the bottom).
void BuildEvenFieldImage(const Frame& frame, const YcPixel* source, YcPixel* target);

}  // namespace quorvel
