// SPDX-License-Identifier: BSD-2-Clause
#include "gst/flight_plan.h"

#include <algorithm>
#include <thread>

namespace quorvel_gst {

namespace {

// The most threads a context runs on, as the library counts them.
constexpr int kMostThreads = 64;

// A frame's stages scale over a few threads only, whole frames side by side
// without end; on few threads every hand-off within a frame is a wait that a
// busy machine makes long. The same split as the command's, which measured
// it on 15 cores.
constexpr int kThreadsPerContext = 4;
constexpr int kOneThreadContexts = 4;

// What the contexts beyond the first may hold between them: each costs its
// buffers and a frame held in flight (about 27 MB at 1920x1080, 108 MB at
// 3840x2160).
constexpr uint64_t kFurtherContextsBytes = 256ull << 20;

int ThreadsAsked(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(threads, 1, kMostThreads);
}

// A context's image and stage buffers, about 10 bytes a pixel, and the
// frame it holds with its copy.
uint64_t ContextBytes(int width, int height, uint64_t frame_bytes) {
  return static_cast<uint64_t>(std::max(width, 1)) * static_cast<uint64_t>(std::max(height, 1)) *
             10 +
         2 * frame_bytes;
}

}  // namespace

std::vector<int> PlanContexts(int threads, int width, int height, uint64_t frame_bytes) {
  const int asked = ThreadsAsked(threads);
  int contexts = (asked + kThreadsPerContext - 1) / kThreadsPerContext;
  contexts = std::max(contexts, std::min(asked, kOneThreadContexts));
  const uint64_t further = kFurtherContextsBytes / ContextBytes(width, height, frame_bytes);
  if (static_cast<uint64_t>(contexts - 1) > further) contexts = static_cast<int>(further) + 1;
  std::vector<int> spread(static_cast<size_t>(contexts));
  for (int c = 0; c < contexts; ++c) spread[c] = asked / contexts + (c < asked % contexts);
  return spread;
}

int FlightFrames(int contexts, bool live) {
  contexts = std::max(contexts, 1);
  return live ? contexts : contexts + 2;
}

int LiveFrames(GstClockTime configured, GstClockTime upstream, GstClockTime frame, int most) {
  most = std::max(most, 1);
  if (!GST_CLOCK_TIME_IS_VALID(configured) || !GST_CLOCK_TIME_IS_VALID(frame) || frame == 0)
    return 1;
  const GstClockTime spent = GST_CLOCK_TIME_IS_VALID(upstream) ? upstream : 0;
  if (configured <= spent) return 1;
  const GstClockTime frames = (configured - spent) / frame;
  return static_cast<int>(std::clamp<GstClockTime>(frames, 1, static_cast<GstClockTime>(most)));
}

}  // namespace quorvel_gst
