// SPDX-License-Identifier: BSD-2-Clause
// Frames filtered side by side: each context on a worker thread of its own
// takes the oldest frame not yet begun, and one more thread passes the
// frames on downstream in the order they came, each as soon as it and those
// before it are done. Any frame gives the same bytes on any context, and a
// context filters one frame at a time.
#ifndef QUORVEL_GST_FRAME_FLIGHT_H
#define QUORVEL_GST_FRAME_FLIGHT_H

#include <gst/video/video.h>
#include <quorvel/quorvel.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel_gst {

// One frame in flight: its buffer, mapped for the filter, and the settings
// it entered with.
struct FlightFrame {
  GstBuffer* buffer = nullptr;  // owned, writable
  GstVideoFrame frame{};        // mapped read-write, without a reference of its own
  QuorvelPicture picture{};     // over the mapped planes
  QuorvelSettings settings{};
  // Whether a frame judged interlaced is counted: progressive caps with
  // interlace=on.
  bool counts_judged = false;
  GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;

  // Set by the context that filtered it.
  int rc = QUORVEL_OK;
  bool settings_refused = false;  // rc is quorvel_set_settings's
  bool judged_interlaced = false;

  enum class State { kWaiting, kFiltering, kDone } state = State::kWaiting;
};

class FrameFlight {
 public:
  // `push` passes a filtered buffer on (it takes the buffer) and returns the
  // flow downstream; `failed` tells of a frame the library failed on, which
  // is not passed on.
  using Push = std::function<GstFlowReturn(GstBuffer*)>;
  using Failed = std::function<void(const FlightFrame&)>;
  FrameFlight(Push push, Failed failed);
  ~FrameFlight();
  FrameFlight(const FrameFlight&) = delete;
  FrameFlight& operator=(const FrameFlight&) = delete;

  // Opens one context for each entry of `threads` (its threads) with
  // `settings`, and starts the threads. QUORVEL_OK, or the library's code
  // when not even one context opens; further contexts that cannot be had
  // leave the work to those there are.
  int Open(const std::vector<int>& threads, const QuorvelSettings& settings);
  // Stops the threads, drops the frames still in flight, closes the contexts.
  void Close();
  bool IsOpen() const { return Contexts() > 0; }
  // Any thread may ask (the latency query and event come on others).
  int Contexts() const { return open_contexts_.load(); }
  const std::vector<int>& Threads() const { return threads_; }

  // At most `frames` (at least one) in flight from now on; Open leaves one
  // a context.
  void SetLimit(int frames);

  // Takes the frame, waiting while the limit's frames are in flight. Returns
  // the flow of the frames passed on so far: anything but GST_FLOW_OK and
  // GST_FLOW_NOT_LINKED (told once) drops this frame and every frame after
  // it until a flush ends.
  GstFlowReturn Submit(std::unique_ptr<FlightFrame> frame);
  // Waits until every frame taken has been passed on (or dropped).
  void Drain();
  // A flush: the frames not yet begun are dropped, those being filtered
  // dropped when done, and Submit refuses frames until StopFlush, which
  // waits for the last of them and clears the flow.
  void StartFlush();
  void StopFlush();

  // The frames passed on since the counts were reset, and those of them
  // judged interlaced that were counted.
  int Frames();
  int JudgedInterlaced();
  void ResetCounts();

 private:
  void Work(size_t context);
  void PassOn();
  static void Drop(FlightFrame& frame);
  // Downstream refused a frame for good (an error, the end, a flush).
  bool Refusing() const { return flow_ != GST_FLOW_OK && flow_ != GST_FLOW_NOT_LINKED; }

  Push push_;
  Failed failed_;
  std::vector<QuorvelContext*> contexts_;
  std::vector<int> threads_;
  std::vector<std::thread> workers_;
  std::thread passer_;
  std::atomic<int> open_contexts_{0};

  std::mutex mutex_;
  std::condition_variable changed_;  // any change below
  std::deque<std::unique_ptr<FlightFrame>> frames_;
  bool stopping_ = false;
  bool flushing_ = false;
  bool passing_ = false;  // a frame out of frames_, on its way downstream
  GstFlowReturn flow_ = GST_FLOW_OK;
  size_t limit_ = 1;
  int frames_passed_ = 0;
  int judged_interlaced_ = 0;
};

}  // namespace quorvel_gst

#endif  // QUORVEL_GST_FRAME_FLIGHT_H
