// Running one frame case through the development host on images the
// fuzzers lay out themselves, with the checks every frame must pass:
//   - edit and scratch named each other's image, and edit the result;
//   - nothing beyond `width` in any row of either image changed;
//   - isSaving was asked once with Interlace on and never with it off.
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
                              const std::vector<YcPixel>& input, YcPixel padFill, YcPixel junk) {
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
  const int expectedCalls = settings.checks[kInterlace] == 1 ? 1 : 0;
  QV_FUZZ_CHECK(host.isSavingCalls() - callsBefore == expectedCalls);
  return {Visible(scratch.get(), g), Visible(edit.get(), g)};
}

}  // namespace qvfuzz
