// SPDX-License-Identifier: BSD-2-Clause
// Running the frames of a run through the development host on images the
// fuzzers lay out themselves, with the checks every frame must pass:
//   - edit and scratch named each other's image, and edit the result;
//   - nothing beyond `width` in any row of either image changed;
//   - isSaving was asked once with Interlace on and never with it off or for
//     a frame passed through.
// The images end at the last visible pixel, so that any access past it is a
// sanitizer report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/frame_case.h"
#include "fuzz/fuzz_input.h"
#include "host/module_instance.h"
#include "pipeline/fast_buffers.h"

using namespace quorvel;

namespace qvfuzz {

// Fillings for the padding and the scratch image, two of each, so that a
// result that depends on either shows as a difference between two runs.
inline constexpr YcPixel kPadA = {0x5A5A, -0x2345, 0x3C3C};
inline constexpr YcPixel kPadB = {-1, 0x7FFF, -0x8000};
inline constexpr YcPixel kJunkA = {0x1234, -0x4321, 0x0F0F};
inline constexpr YcPixel kJunkB = {-0x8000, 0x0000, 0x7FFF};

// The visible pixels of both images after a frame.
struct FrameResult {
  std::vector<YcPixel> result;  // what `edit` names afterwards
  std::vector<YcPixel> other;   // what `scratch` names afterwards
};

inline size_t Extent(const FrameGeometry& g) {
  if (g.height <= 0) return 0;
  return static_cast<size_t>(g.height - 1) * static_cast<size_t>(g.stride) +
         static_cast<size_t>(g.width);
}

inline std::vector<YcPixel> Visible(const YcPixel* image, const FrameGeometry& g) {
  std::vector<YcPixel> v(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  for (int32_t r = 0; r < g.height; ++r)
    std::copy_n(image + static_cast<size_t>(r) * g.stride, g.width,
                v.begin() + static_cast<ptrdiff_t>(r) * g.width);
  return v;
}

inline bool PaddingIs(const YcPixel* image, const FrameGeometry& g, YcPixel fill) {
  for (int32_t r = 0; r + 1 < g.height; ++r)
    for (int32_t c = g.width; c < g.stride; ++c)
      if (!(image[static_cast<size_t>(r) * g.stride + c] == fill)) return false;
  return true;
}

inline FrameResult RunChecked(devhost::DevHost& host, const devhost::Settings& settings,
                              int32_t isSaving, const FrameGeometry& g,
                              const std::vector<YcPixel>& input, YcPixel padFill, YcPixel junk,
                              bool passesThrough = false) {
  const size_t extent = Extent(g);
  // Exactly sized, so that the sanitizer sees a step past the last pixel.
  std::unique_ptr<YcPixel[]> edit(new YcPixel[extent]);
  std::unique_ptr<YcPixel[]> scratch(new YcPixel[extent]);
  std::fill_n(edit.get(), extent, padFill);
  std::fill_n(scratch.get(), extent, junk);
  for (int32_t r = 0; r < g.height; ++r)
    std::copy_n(input.begin() + static_cast<ptrdiff_t>(r) * g.width, g.width,
                edit.get() + static_cast<size_t>(r) * g.stride);

  host.SetSettings(settings);
  host.SetIsSavingAnswer(isSaving);
  host.Update();
  const int callsBefore = host.isSavingCalls();
  YcPixel* out = host.RunFrameInPlace(edit.get(), scratch.get(), g.width, g.height, g.stride);

  QV_FUZZ_CHECK(host.lastReport().exchanged);
  QV_FUZZ_CHECK(out == scratch.get());
  QV_FUZZ_CHECK(PaddingIs(edit.get(), g, padFill));
  QV_FUZZ_CHECK(PaddingIs(scratch.get(), g, junk));
  // A frame passed through reaches no stage.
  const int expectedCalls = settings.checks[kInterlace] == 1 && !passesThrough ? 1 : 0;
  QV_FUZZ_CHECK(host.isSavingCalls() - callsBefore == expectedCalls);
  return {Visible(scratch.get(), g), Visible(edit.get(), g)};
}

// The frame's input pixels, unpadded.
inline const std::vector<YcPixel>& InputOf(const FrameSpec& f) {
  return f.samples;
}

// The allocation failures and the pool's limit a frame runs under, set on
// the module's instance before the frame and cleared after the run.
inline void Inject(const FrameSpec& f) {
  SetWorkBufferAllocationFailsForTesting(f.workFails);
  SetFastBufferAllocationFailsForTesting(f.fastFails);
  ModuleInstance().pool.SetWorkerStartLimitForTesting(f.workerLimit);
}

inline bool Injects(const FrameSpec& f) {
  return f.workFails || f.fastFails || f.workerLimit >= 0;
}

inline void ClearInjections() {
  SetWorkBufferAllocationFailsForTesting(false);
  SetFastBufferAllocationFailsForTesting(false);
  ModuleInstance().pool.SetWorkerStartLimitForTesting(-1);
}

// Whether the work buffers as they stand cannot hold the frame and cannot
// grow for it: then, and only then, the frame passes through.
inline bool MustPassThrough(const FrameSpec& f) {
  if (f.malformed) return false;
  const WorkBuffers& b = ModuleInstance().buffers;
  // A frame without pixels allocates nothing: it passes through (a step
  // that changes nothing) whenever there are no buffers.
  if (f.g.width <= 0 || f.g.height <= 0) return !b.combImage;
  if (!f.workFails) return false;
  if (!b.combImage) return true;
  const size_t w = static_cast<size_t>(f.g.width), h = static_cast<size_t>(f.g.height);
  return static_cast<size_t>(f.g.stride) * h > b.pixelCapacity || std::max(w, h) > b.lineCapacity ||
         h > b.columnCapacity;
}

// A malformed geometry: the images named each other afterwards, not one
// sample of either changed and isSaving was not asked.
inline void RunMalformed(devhost::DevHost& host, const FrameSpec& f) {
  const size_t extent = Extent(f.g);
  std::vector<YcPixel> edit(std::max<size_t>(extent, 1), kPadA);
  std::vector<YcPixel> scratch(edit.size(), kJunkA);
  const std::vector<YcPixel> editBefore = edit, scratchBefore = scratch;
  host.SetSettings(f.settings);
  host.SetIsSavingAnswer(f.isSaving);
  host.Update();
  const int callsBefore = host.isSavingCalls();
  YcPixel* out =
      host.RunFrameInPlace(edit.data(), scratch.data(), f.g.width, f.g.height, f.g.stride);
  QV_FUZZ_CHECK(host.isSavingCalls() == callsBefore);
  QV_FUZZ_CHECK(host.lastReport().exchanged);
  QV_FUZZ_CHECK(out == scratch.data());
  QV_FUZZ_CHECK(edit == editBefore);
  QV_FUZZ_CHECK(scratch == scratchBefore);
}

// One frame of a run on a host that has run the run's earlier frames.
inline FrameResult RunFrameOf(devhost::DevHost& host, const FrameSpec& f, YcPixel padFill,
                              YcPixel junk, bool passesThrough) {
  if (f.malformed) {
    RunMalformed(host, f);
    return {};
  }
  return RunChecked(host, f.settings, f.isSaving, f.g, InputOf(f), padFill, junk, passesThrough);
}

// The development host over the module's instance, in the state a
// freshly started filter is in as far as a frame can tell: work buffers of
// the size FilterInit gives them, no fast-path buffers, no workers. Starting
// the filter allocates some 4 MB, which under the sanitizers takes longer
// than a run of small frames; so the host stays started from input to input
// and is only started again when the work buffers are not as FilterInit
// left them, or `workFailsAtStart` asks for a start without them. Never
// destroyed, like the instance.
inline devhost::DevHost& FreshHost(bool workFailsAtStart) {
  static devhost::DevHost* const host = new devhost::DevHost;
  static bool started = false;
  FilterInstance& instance = ModuleInstance();
  const WorkBuffers& b = instance.buffers;
  const bool asStarted = b.combImage && b.pixelCapacity == kInitialWidth * kInitialHeight &&
                         b.lineCapacity == kInitialWidth && b.columnCapacity == kInitialHeight;
  if (!started || workFailsAtStart || !asStarted) {
    if (started) host->Exit();
    SetWorkBufferAllocationFailsForTesting(workFailsAtStart);
    host->Start();
    SetWorkBufferAllocationFailsForTesting(false);
    started = true;
  } else {
    instance.pool.Stop();
    FreeFastBuffers(instance.fast);
  }
  return *host;
}

// The frame alone on a fresh host with nothing injected: what the frame
// gives whatever came before it.
inline FrameResult RunFresh(const FrameSpec& f, const devhost::Settings& settings, int32_t isSaving,
                            YcPixel padFill, YcPixel junk) {
  devhost::DevHost& host = FreshHost(false);
  if (f.malformed) {
    RunMalformed(host, f);
    return {};
  }
  return RunChecked(host, settings, isSaving, f.g, InputOf(f), padFill, junk);
}

// A frame passed through: the result is the input as it came, luma
// unclamped, and the other image the same.
inline bool IsPassThrough(const FrameSpec& f, const FrameResult& r) {
  return r.result == f.samples && r.other == f.samples;
}

}  // namespace qvfuzz
