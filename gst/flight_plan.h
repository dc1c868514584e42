// SPDX-License-Identifier: BSD-2-Clause
// How many frames the element filters side by side, on how many threads
// each, and how many of them a live pipeline's latency leaves room for.
#ifndef QUORVEL_GST_FLIGHT_PLAN_H
#define QUORVEL_GST_FLIGHT_PLAN_H

#include <gst/gst.h>

#include <cstdint>
#include <vector>

namespace quorvel_gst {

// The threads of each context for `threads` (the property: 0 for one a
// processor) and frames of `width` x `height` pixels held in `frame_bytes`:
// a context of its own for each thread up to four, at least four contexts up
// to sixteen threads, about four threads a context beyond, and fewer
// contexts where their buffers and the frames they hold would pass 256 MB
// beyond the first (large frames run on one).
std::vector<int> PlanContexts(int threads, int width, int height, uint64_t frame_bytes);

// The frames in flight over `contexts` contexts: two beyond one a context,
// so that a context done early takes the next frame while one before it is
// still being filtered or passed on, as the command's slots do; in a live
// stream, whose frames come no faster than they are filtered, one a context.
int FlightFrames(int contexts, bool live);

// The frames that may be in flight in a live pipeline whose latency is
// `configured`, of which `upstream` is spent before the element, with
// frames lasting `frame`: at least one, at most `most`. An unknown latency
// or frame duration leaves one.
int LiveFrames(GstClockTime configured, GstClockTime upstream, GstClockTime frame, int most);

}  // namespace quorvel_gst

#endif  // QUORVEL_GST_FLIGHT_PLAN_H
