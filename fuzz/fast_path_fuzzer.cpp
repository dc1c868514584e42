// The fast path against the scalar reference: one or two frames (the case of
// filter_frame, after one byte of its own) run first through the plain
// stage-by-stage scalar code on one thread, then through the fast path at
// every instruction-set level this CPU has, on a thread count from the
// input (the fast path splits only large frames between threads: the cases
// of 300 x 240 and more). Every run passes the checks of frame_run.h, and
// every fast run must leave both images exactly as the reference left them.
//
// The first byte: bits 0-2 the thread count less one; bit 3 runs the fast
// path on two threads more than that as well.
#include <cstdint>
#include <vector>

#include "devhost/dev_host.h"
#include "fuzz/frame_case.h"
#include "fuzz/frame_run.h"
#include "host/module_instance.h"

namespace {

using qvfuzz::FrameCase;
using qvfuzz::FrameGeometry;
using qvfuzz::FrameResult;

std::vector<YcPixel> InputOf(const FrameCase& fc, const FrameGeometry& g) {
  return {fc.samples.begin(),
          fc.samples.begin() + static_cast<ptrdiff_t>(g.width) * static_cast<ptrdiff_t>(g.height)};
}

// Both frames of the case through a freshly started host, as the speed
// options now stand.
std::vector<FrameResult> RunCase(const FrameCase& fc) {
  devhost::DevHost host;
  host.Start();
  std::vector<FrameResult> results;
  results.push_back(qvfuzz::RunChecked(host, fc.settings, fc.isSaving, fc.first,
                                       InputOf(fc, fc.first), qvfuzz::kPadA, qvfuzz::kJunkA));
  if (fc.hasSecond)
    results.push_back(qvfuzz::RunChecked(host, fc.settings, fc.isSaving, fc.second,
                                         InputOf(fc, fc.second), qvfuzz::kPadB, qvfuzz::kJunkB));
  host.Exit();
  return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvfuzz::FuzzInput in(data, size);
  const uint8_t config = in.Byte();
  const FrameCase fc = qvfuzz::DecodeFrameCase(in.rest(), in.restSize());
  const int32_t threads = (config & 7) + 1;

  UseReferenceStagesForHost(true);
  SetThreadCountForHost(1);
  ClearForcedCpuLevel();
  const std::vector<FrameResult> reference = RunCase(fc);

  UseReferenceStagesForHost(false);
  const CpuLevel best = DetectCpuLevel();
  for (int32_t level = 0; level <= static_cast<int32_t>(best); ++level) {
    ForceCpuLevel(static_cast<CpuLevel>(level));
    QV_FUZZ_CHECK(ActiveCpuLevel(ModuleInstance().options) == static_cast<CpuLevel>(level));
    for (const int32_t n : {threads, (config & 8) ? threads + 2 : 0}) {
      if (n == 0) continue;
      SetThreadCountForHost(n);
      const std::vector<FrameResult> fast = RunCase(fc);
      QV_FUZZ_CHECK(fast.size() == reference.size());
      for (size_t i = 0; i < fast.size(); ++i) {
        QV_FUZZ_CHECK(fast[i].result == reference[i].result);
        QV_FUZZ_CHECK(fast[i].other == reference[i].other);
      }
    }
  }
  ClearForcedCpuLevel();
  SetThreadCountForHost(0);
  return 0;
}
