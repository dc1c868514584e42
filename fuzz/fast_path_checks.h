// SPDX-License-Identifier: BSD-2-Clause
// The fast path against the scalar reference: a run of frames (the run of
// the frame targets, after one byte of its own) goes first through the
// plain stage-by-stage scalar code on one thread with nothing injected,
// then through the fast path at every instruction-set level this CPU has,
// with the run's allocation failures and pool limit injected, on one thread
// and on the thread counts the first byte names. Every run passes the
// checks of frame_run.h; every frame of a fast run either passed through
// because its work buffers could not be had, or left both images exactly
// as the reference left them, sliders outside their ranges included.
//
// The first byte: bits 0-2 a second thread count less two (2 to 9); bit 3
// runs one thread per core as well. Only frames of 32768 pixels or more are
// split between threads, so a run without one (the small scale's) runs on
// one thread alone.
#pragma once

#include <cstdint>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/frame_case.h"
#include "fuzz/frame_run.h"
#include "host/module_instance.h"

using namespace quorvel;

namespace qvfuzz {

using qvfuzz::FrameResult;
using qvfuzz::FrameRun;
using qvfuzz::FrameSpec;

struct RunResult {
  std::vector<FrameResult> frames;
  std::vector<bool> passedThrough;
};

// The frames of the run through a fresh host, as the speed options now
// stand.
inline RunResult RunFrames(const FrameRun& run, bool inject) {
  RunResult out;
  devhost::DevHost& host = qvfuzz::FreshHost(inject && run.workFailsAtStart);
  for (const FrameSpec& f : run.frames) {
    if (inject) qvfuzz::Inject(f);
    out.passedThrough.push_back(inject && qvfuzz::MustPassThrough(f));
    out.frames.push_back(
        qvfuzz::RunFrameOf(host, f, qvfuzz::kPadA, qvfuzz::kJunkA, out.passedThrough.back()));
  }
  qvfuzz::ClearInjections();
  return out;
}

inline bool SplitsAnyFrame(const FrameRun& run) {
  for (const FrameSpec& f : run.frames)
    if (!f.malformed && int64_t{f.g.width} * f.g.height >= 32 * 1024) return true;
  return false;
}

inline int RunFastPathTarget(const uint8_t* data, size_t size, Scale scale) {
  qvfuzz::FuzzInput in(data, size);
  const uint8_t config = in.Byte();
  const FrameRun run = qvfuzz::DecodeFrameRun(in.rest(), in.restSize(), scale);

  UseReferenceStagesForHost(true);
  SetThreadCountForHost(1);
  ClearForcedCpuLevel();
  const RunResult reference = RunFrames(run, false);

  std::vector<int32_t> threadCounts = {1};
  if (SplitsAnyFrame(run)) {
    threadCounts.push_back((config & 7) + 2);
    if (config & 8) threadCounts.push_back(0);
  }
  UseReferenceStagesForHost(false);
  const CpuLevel best = DetectCpuLevel();
  for (int32_t level = 0; level <= static_cast<int32_t>(best); ++level) {
    ForceCpuLevel(static_cast<CpuLevel>(level));
    QV_FUZZ_CHECK(ActiveCpuLevel(ModuleInstance().options) == static_cast<CpuLevel>(level));
    for (const int32_t n : threadCounts) {
      SetThreadCountForHost(n);
      const RunResult fast = RunFrames(run, true);
      QV_FUZZ_CHECK(fast.frames.size() == reference.frames.size());
      for (size_t i = 0; i < fast.frames.size(); ++i) {
        const FrameSpec& f = run.frames[i];
        if (fast.passedThrough[i]) {
          QV_FUZZ_CHECK(qvfuzz::IsPassThrough(f, fast.frames[i]));
          continue;
        }
        QV_FUZZ_CHECK(fast.frames[i].result == reference.frames[i].result);
        QV_FUZZ_CHECK(fast.frames[i].other == reference.frames[i].other);
      }
    }
  }
  ClearForcedCpuLevel();
  SetThreadCountForHost(0);
  return 0;
}

}  // namespace qvfuzz
