// SPDX-License-Identifier: BSD-2-Clause
#include "gst/frame_flight.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel_gst {

// Filters video frames on several library contexts at once and hands them on in the order they
// came. Submit queues a frame, a worker thread running Work filters it in place, and the single
// PassOn thread takes frames off the front once they are done. One mutex guards the queue, the
// flags and the counts, and one condition variable announces changes to them; filtering and the
// two callbacks run with the mutex released. Neither callback may call Close or Drain, since both
// wait for the thread the callback runs on.
FrameFlight::FrameFlight(Push push, Failed failed)
    : push_(std::move(push)), failed_(std::move(failed)) {}

FrameFlight::~FrameFlight() {
  Close();
}

int FrameFlight::Open(const std::vector<int>& threads, const QuorvelSettings& settings) {
  Close();
  for (const int n : threads) {
    QuorvelSettings own = settings;
    own.threads = n;
    QuorvelContext* context = nullptr;
    const int rc = quorvel_open(&context, &own);
    if (rc != QUORVEL_OK) {
      // Only a failure of the first context fails the call. With threads {4, 4, 4} and the third
      // refused, two contexts run and the limit becomes 2.
      if (contexts_.empty()) return rc;
      break;  // the contexts there are do the work
    }
    contexts_.push_back(context);
    threads_.push_back(n);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    flushing_ = false;
    flow_ = GST_FLOW_OK;
    // Opening resets the limit to one frame a context, so SetLimit has to come after Open.
    limit_ = contexts_.size();
  }
  open_contexts_ = static_cast<int>(contexts_.size());
  // Workers read contexts_ and threads_ without the lock, so both lists must be complete before
  // the first one starts.
  for (size_t c = 0; c < contexts_.size(); ++c) workers_.emplace_back(&FrameFlight::Work, this, c);
  passer_ = std::thread(&FrameFlight::PassOn, this);
  return QUORVEL_OK;
}

void FrameFlight::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Joined without the mutex, which the threads need to finish, and before frames and contexts go,
  // as a worker may still be filtering with both.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (passer_.joinable()) passer_.join();
  open_contexts_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Frames still queued are discarded, not pushed; a caller that wants them passed on drains
  // first.
  for (const auto& frame : frames_) Drop(*frame);
  frames_.clear();
  for (QuorvelContext*& context : contexts_) quorvel_close(&context);
  contexts_.clear();
  threads_.clear();
  stopping_ = false;
  flushing_ = false;
  flow_ = GST_FLOW_OK;
}

void FrameFlight::SetLimit(int frames) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A limit of zero would leave Submit waiting for room that never comes.
    limit_ = static_cast<size_t>(std::max(frames, 1));
  }
  changed_.notify_all();
}

void FrameFlight::Drop(FlightFrame& frame) {
  gst_video_frame_unmap(&frame.frame);
  gst_buffer_unref(frame.buffer);
  frame.buffer = nullptr;
}

// Takes over the frame and its buffer even when it refuses them, and blocks while the queue is at
// the limit. The flow returned comes from an earlier frame, as this one has yet to be filtered.
GstFlowReturn FrameFlight::Submit(std::unique_ptr<FlightFrame> frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock,
                [&] { return stopping_ || flushing_ || Refusing() || frames_.size() < limit_; });
  if (stopping_ || flushing_ || !IsOpen() || Refusing()) {
    const GstFlowReturn flow = Refusing() ? flow_ : GST_FLOW_FLUSHING;
    Drop(*frame);
    return flow;
  }
  frames_.push_back(std::move(frame));
  // A pad not linked is told once; the frames go on, for when it is.
  const GstFlowReturn flow = std::exchange(flow_, GST_FLOW_OK);
  lock.unlock();
  changed_.notify_all();
  return flow;
}

void FrameFlight::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  // PassOn removes a frame from the queue before pushing it, so an empty queue alone doesn't mean
  // the last frame has gone.
  changed_.wait(lock, [&] { return stopping_ || (frames_.empty() && !passing_); });
}

void FrameFlight::StartFlush() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = true;
    // Frames being filtered stay until their context is done with them.
    for (auto it = frames_.begin(); it != frames_.end();) {
      // Finished frames stay too; PassOn drops them while flushing_ is set.
      if ((*it)->state == FlightFrame::State::kWaiting) {
        Drop(**it);
        it = frames_.erase(it);
      } else {
        ++it;
      }
    }
  }
  changed_.notify_all();
}

void FrameFlight::StopFlush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // flushing_ is held until the old frames are gone, or PassOn would push them after the flush.
  changed_.wait(lock, [&] { return stopping_ || (frames_.empty() && !passing_); });
  flushing_ = false;
  flow_ = GST_FLOW_OK;
}

int FrameFlight::Frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_passed_;
}

int FrameFlight::JudgedInterlaced() {
  std::lock_guard<std::mutex> lock(mutex_);
  return judged_interlaced_;
}

void FrameFlight::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_passed_ = 0;
  judged_interlaced_ = 0;
}

void FrameFlight::Work(size_t c) {
  QuorvelContext* context = contexts_[c];
  QuorvelSettings applied{};
  bool any_applied = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    FlightFrame* frame = nullptr;
    changed_.wait(lock, [&] {
      if (stopping_) return true;
      for (const auto& f : frames_) {
        if (f->state == FlightFrame::State::kWaiting) {
          // The pointer outlives the unlock: a flush erases only waiting frames and PassOn removes
          // only done ones.
          frame = f.get();
          return true;
        }
      }
      return false;
    });
    if (stopping_) return;
    frame->state = FlightFrame::State::kFiltering;
    lock.unlock();

    // The frame's own settings on this context's threads. The struct is
    // ints alone, its reserved words zero: equal bytes are equal settings.
    QuorvelSettings settings = frame->settings;
    settings.threads = threads_[c];
    int rc = QUORVEL_OK;
    bool refused = false;
    // any_applied forces the call for the first frame, when applied holds nothing the context was
    // given. A refused change isn't recorded, so a following frame with the same settings tries
    // again.
    if (!any_applied || std::memcmp(&settings, &applied, sizeof settings) != 0) {
      rc = quorvel_set_settings(context, &settings);
      if (rc == QUORVEL_OK) {
        applied = settings;
        any_applied = true;
      }
      refused = rc != QUORVEL_OK;
    }
    if (rc == QUORVEL_OK) rc = quorvel_filter(context, &frame->picture, &frame->picture);
    QuorvelFrameStats stats;
    const bool judged = rc == QUORVEL_OK && frame->counts_judged &&
                        quorvel_frame_stats(context, &stats) == QUORVEL_OK && stats.interlaced;

    lock.lock();
    frame->rc = rc;
    frame->settings_refused = refused;
    frame->judged_interlaced = judged;
    frame->state = FlightFrame::State::kDone;
    changed_.notify_all();
  }
}

void FrameFlight::PassOn() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      // Only the front counts: if frame 2 is done before frame 1, it waits, which keeps the order.
      return stopping_ || (!frames_.empty() && frames_.front()->state == FlightFrame::State::kDone);
    });
    if (stopping_) return;
    std::unique_ptr<FlightFrame> frame = std::move(frames_.front());
    frames_.pop_front();
    passing_ = true;
    // After a flush began or downstream refused a frame nothing more goes.
    const bool drop = flushing_ || Refusing();
    lock.unlock();
    changed_.notify_all();  // a place in flight is free

    // Unmapped before the push, so that downstream doesn't receive a buffer still mapped here.
    gst_video_frame_unmap(&frame->frame);
    GstBuffer* buffer = std::exchange(frame->buffer, nullptr);
    GstFlowReturn flow = GST_FLOW_OK;
    if (drop) {
      gst_buffer_unref(buffer);
    } else if (frame->rc != QUORVEL_OK) {
      // The callback sees the result code and settings_refused, but the frame is already unmapped
      // and its buffer pointer null.
      failed_(*frame);
      gst_buffer_unref(buffer);
      flow = GST_FLOW_ERROR;
    } else {
      // push_ must take over the buffer's reference, as nothing releases it afterwards.
      flow = push_(buffer);
    }

    lock.lock();
    // A filtered frame counts even if downstream refused it; dropped and failed ones don't.
    if (!drop && frame->rc == QUORVEL_OK) {
      ++frames_passed_;
      if (frame->judged_interlaced) ++judged_interlaced_;
    }
    if (!drop && !flushing_ && flow != GST_FLOW_OK) flow_ = flow;
    passing_ = false;
    changed_.notify_all();
  }
}

}  // namespace quorvel_gst
