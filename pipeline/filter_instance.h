// SPDX-License-Identifier: BSD-2-Clause
// One filter: everything a frame reads and writes besides its two images
// and the host's record. Hosts own instances (the Windows module exactly
// one, the library one per context); instances share nothing mutable but
// the common workers of their pools, so different instances may run frames
// on different threads at once. One instance serves one thread at a time.
#pragma once

#include <cstdint>

#include "common/derived_thresholds.h"
#include "common/frame.h"
#include "common/settings_view.h"
#include "common/speed_options.h"
#include "common/thread_pool.h"
#include "common/work_buffers.h"
#include "pipeline/fast_buffers.h"
#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"

namespace quorvel {

// What the last frame's interlace stage found.
struct FrameReport {
  int32_t combs = 0;           // 0 when the stage did not run
  int32_t evenFieldCombs = 0;  // 0 when the two-pass check did not run
  bool interlaced = false;     // judged interlaced
  bool fields = false;         // smoothed field by field
};

struct FilterInstance {
  FilterInstance() = default;
  // An instance whose pool's workers are its own (the module's one).
  explicit FilterInstance(ThreadPool::Workers workers) : pool(workers) {}
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  SpeedOptions options;                  // read when the instance starts
  DerivedThresholds thresholds;          // zero until the first update
  WorkBuffers buffers;                   // from start to stop
  const KernelTable* kernels = nullptr;  // the shared table for the options' level
  FastBuffers fast;                      // the fast path's, grown with the frames
  FlatTables flat;                       // the flatness tables for the current flat limit
  // Shared: however many instances a host makes, their threads stay within
  // the cores.
  ThreadPool pool{ThreadPool::Workers::kShared};
  FrameReport report;  // of the last frame filtered
};

// Allocates the work buffers for frames up to 860 x 580 and picks the
// kernels (FilterInit); false when the buffers could not be had, which
// later frames retry.
bool StartFilterInstance(FilterInstance& instance);

// Frees the buffers and stops the threads (FilterExit); the instance may be
// started again.
void StopFilterInstance(FilterInstance& instance);

// Derives the thresholds from the record's settings (FilterUpdate).
void UpdateFilterInstance(FilterInstance& instance, const SettingsView& settings);

enum class FrameOutcome {
  kFiltered,       // the frame went through the stages
  kUntouched,      // a geometry no host produces: no pixel touched
  kPassedThrough,  // the buffers could not hold the frame: the output is the input
  kNeedsScratch,   // (in place) nothing touched: the frame needs a scratch image
};

// One frame (FilterProc): runs the stages in order and exchanges the two
// image pointers of `frame`, whatever the outcome.
FrameOutcome FilterFrame(FilterInstance& instance, const SettingsView& settings, Frame* frame);

// One frame for a host that reads only the result and has not yet made a
// scratch image (the library): the fast path leaves the result in
// frame->edit, exchanging nothing. kPassedThrough leaves the frame as it
// came; kNeedsScratch, with nothing touched, asks for FilterFrame with a
// scratch image (the interlace view, the reference stages, or the fast
// path's buffers missing).
FrameOutcome FilterFrameInPlace(FilterInstance& instance, const SettingsView& settings,
                                Frame* frame);

}  // namespace quorvel
