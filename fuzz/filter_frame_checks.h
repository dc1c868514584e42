// SPDX-License-Identifier: BSD-2-Clause
// The checks of the frame targets, over a run of frames (layout in
// frame_case.h) through the module's table the way the editor drives it.
// The host's images are allocated to the last visible pixel, so that any
// access past it is a sanitizer report. After every frame:
//   - edit and scratch named each other's image, and edit the result;
//   - nothing beyond `width` in any row of either image changed;
//   - isSaving was asked once with Interlace on and never with it off;
//   - a malformed geometry changed no sample at all;
//   - a frame passed through (both images the input) exactly when the work
//     buffers could neither hold it nor grow for it;
//   - otherwise the last frame and every frame with something injected give,
//     bit for bit, what they give alone on a freshly started host with
//     nothing injected and other junk in the scratch image and the padding:
//     no failure, pool limit or earlier frame of another size shows in a
//     result, sliders outside their ranges included (a frame whose fast
//     buffers failed ran the reference stages, which the fast path matches);
//   - with every slider in its range, the result has the form of its view:
//     the interlace view (comb map, cb 0, one cr of 0 or 2047, the input
//     left unclamped in the other image), the strength view (0..8188, no
//     chroma) or the filtered frame (luma in 0..4095, chroma of the input),
//     the other image holding the input with its luma clamped or the result
//     again;
//   - the same frame with every check box and isSaving value other than 1
//     replaced by 0 gives the same two images.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/frame_case.h"
#include "fuzz/frame_run.h"
#include "host/module_instance.h"

using namespace quorvel;

namespace qvfuzz {

inline YcPixel Clamped(YcPixel p) {
  p.y = std::clamp<int16_t>(p.y, 0, 4095);
  return p;
}

inline void CheckViewForm(const devhost::Settings& s, int32_t isSaving, const FrameGeometry& g,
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

// The flatness tables the filter built for each low-difference threshold
// in earlier inputs. Building them takes as long under the sanitizers as
// some five small frames, and inputs rarely share a threshold; so before a
// frame the instance gets back the tables it last built for the frame's
// threshold, as if it had just run a frame with it, and the tables it holds
// afterwards are kept. The filter checks the tables' own limit before it
// uses them, so a wrong one would only be rebuilt. fast_path builds them
// afresh for every input.
class FlatTableCache {
 public:
  template <typename Run>
  auto With(int32_t threshold, Run run) {
    FlatTables& held = ModuleInstance().flat;
    const auto it = tables_.find(threshold);
    if (it != tables_.end()) held = *it->second;
    auto result = run();
    auto& kept = tables_[threshold];
    if (!kept) kept = std::make_unique<FlatTables>();
    *kept = held;
    return result;
  }

 private:
  std::map<int32_t, std::unique_ptr<FlatTables>> tables_;
};

inline FlatTableCache& FlatCache() {
  static FlatTableCache* const cache = new FlatTableCache;
  return *cache;
}

inline bool SettingsAreNormal(const FrameSpec& f) {
  return NormalisedSettings(f.settings).checks == f.settings.checks &&
         (f.isSaving == 0 || f.isSaving == 1);
}

inline int RunFrameTarget(const uint8_t* data, size_t size, Scale scale) {
  const FrameRun run = DecodeFrameRun(data, size, scale);
  SetThreadCountForHost(run.threads);
  std::vector<FrameResult> results;
  std::vector<bool> passedThrough;
  devhost::DevHost& host = FreshHost(run.workFailsAtStart);
  for (const FrameSpec& f : run.frames) {
    Inject(f);
    passedThrough.push_back(MustPassThrough(f));
    results.push_back(FlatCache().With(f.settings.tracks[kLowDiffThreshold], [&] {
      return RunFrameOf(host, f, kPadA, kJunkA, passedThrough.back());
    }));
  }
  ClearInjections();

  for (size_t i = 0; i < run.frames.size(); ++i) {
    const FrameSpec& f = run.frames[i];
    if (f.malformed) continue;
    const FrameResult& r = results[i];
    if (passedThrough[i]) {
      QV_FUZZ_CHECK(IsPassThrough(f, r));
      continue;
    }
    if (SlidersInRange(f.settings)) CheckViewForm(f.settings, f.isSaving, f.g, f.samples, r);
    // Alone again: the last frame, after all the others, and every frame
    // something was injected into. (The first frame ran on a fresh host:
    // with nothing injected it was alone already. A frame between, if its
    // history changes it, is the last frame of a shorter input the fuzzer
    // also makes.)
    const bool last = i + 1 == run.frames.size();
    if ((last && i > 0) || run.workFailsAtStart || Injects(f)) {
      const FrameResult alone = FlatCache().With(f.settings.tracks[kLowDiffThreshold], [&] {
        return RunFresh(f, f.settings, f.isSaving, kPadB, kJunkB);
      });
      QV_FUZZ_CHECK(alone.result == r.result);
      QV_FUZZ_CHECK(alone.other == r.other);
    }
    if (SettingsAreNormal(f)) continue;
    const FrameResult plain = FlatCache().With(f.settings.tracks[kLowDiffThreshold], [&] {
      return RunFresh(f, NormalisedSettings(f.settings), f.isSaving == 1 ? 1 : 0, kPadA, kJunkB);
    });
    QV_FUZZ_CHECK(plain.result == r.result);
    QV_FUZZ_CHECK(plain.other == r.other);
  }
  SetThreadCountForHost(0);
  return 0;
}

}  // namespace qvfuzz
