// One or two frames through the module's table, the way the editor drives it,
// with geometry, settings, the isSaving answer and samples all from the input
// (layout in frame_case.h). The host's images are allocated to the last
// visible pixel, so that any access past it is a sanitizer report. After
// every frame:
//   - edit and scratch named each other's image, and edit the result;
//   - nothing beyond `width` in any row of either image changed;
//   - isSaving was asked once with Interlace on and never with it off;
//   - the result has the form of its view: the interlace view (comb map, cb 0,
//     one cr of 0 or 2047, the input left unclamped in the other image), the
//     strength view (0..8188, no chroma) or the filtered frame (luma in
//     0..4095, chroma of the input), the other image holding the input with
//     its luma clamped or the result again;
//   - the same frame with every check box and isSaving value other than 1
//     replaced by 0, and other junk in the scratch image and in the padding,
//     gives the same two images bit for bit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/frame_case.h"
#include "fuzz/frame_run.h"

namespace {

using qvfuzz::FrameCase;
using qvfuzz::FrameGeometry;
using qvfuzz::FrameResult;
using qvfuzz::kJunkA;
using qvfuzz::kJunkB;
using qvfuzz::kPadA;
using qvfuzz::kPadB;
using qvfuzz::RunChecked;

YcPixel Clamped(YcPixel p) {
  p.y = std::clamp<int16_t>(p.y, 0, 4095);
  return p;
}

void CheckViewForm(const devhost::Settings& s, int32_t isSaving, const FrameGeometry& g,
                   const std::vector<YcPixel>& input, const FrameResult& fr) {
  const size_t n = input.size();
  const bool interlaceView =
      s.checks[kInterlace] == 1 && s.checks[kShowInterlace] == 1 && isSaving != 1;
  if (interlaceView) {
    QV_FUZZ_CHECK(fr.other == input);
    const int16_t tint = n > 0 ? fr.result[0].cr : 0;
    QV_FUZZ_CHECK(tint == 0 || tint == 2047);
    for (size_t i = 0; i < n; ++i) {
      const int32_t row = static_cast<int32_t>(i / static_cast<size_t>(g.width));
      const YcPixel& p = fr.result[i];
      QV_FUZZ_CHECK(p.cb == 0 && p.cr == tint && p.y >= 0);
      // Only rows 3 to height - 4 can hold a comb.
      if (row < 3 || row > g.height - 4) QV_FUZZ_CHECK(p.y == 0);
    }
    // Fewer than 7 rows count no comb, so the frame is never judged interlaced.
    if (g.height < 7) QV_FUZZ_CHECK(tint == 0);
    return;
  }

  bool otherIsClampedInput = true;
  for (size_t i = 0; i < n && otherIsClampedInput; ++i)
    otherIsClampedInput = fr.other[i] == Clamped(input[i]);
  QV_FUZZ_CHECK(otherIsClampedInput || fr.other == fr.result);

  const bool strengthView = s.checks[kShowStrength] == 1;
  for (size_t i = 0; i < n; ++i) {
    const YcPixel& p = fr.result[i];
    if (strengthView) {
      QV_FUZZ_CHECK(p.y >= 0 && p.y <= 8188 && p.cb == 0 && p.cr == 0);
    } else {
      QV_FUZZ_CHECK(p.y >= 0 && p.y <= 4095);
      QV_FUZZ_CHECK(p.cb == input[i].cb && p.cr == input[i].cr);
    }
  }
}

void RunFrameCase(devhost::DevHost& host, const FrameCase& fc, const FrameGeometry& g) {
  const std::vector<YcPixel> input(
      fc.samples.begin(),
      fc.samples.begin() + static_cast<ptrdiff_t>(g.width) * static_cast<ptrdiff_t>(g.height));
  const FrameResult raw = RunChecked(host, fc.settings, fc.isSaving, g, input, kPadA, kJunkA);
  CheckViewForm(fc.settings, fc.isSaving, g, input, raw);

  const devhost::Settings normal = qvfuzz::NormalisedSettings(fc.settings);
  const int32_t normalSaving = fc.isSaving == 1 ? 1 : 0;
  const FrameResult plain = RunChecked(host, normal, normalSaving, g, input, kPadB, kJunkB);
  QV_FUZZ_CHECK(plain.result == raw.result);
  QV_FUZZ_CHECK(plain.other == raw.other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FrameCase fc = qvfuzz::DecodeFrameCase(data, size);
  devhost::DevHost host;
  host.Start();
  RunFrameCase(host, fc, fc.first);
  if (fc.hasSecond) RunFrameCase(host, fc, fc.second);
  host.Exit();
  return 0;
}
