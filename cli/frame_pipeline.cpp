// SPDX-License-Identifier: BSD-2-Clause
#include "cli/frame_pipeline.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

// A frame's steps, in order; a slot goes round them and back to kFree.
enum class Step { kFree, kRead, kFiltered };

// Makes the whole pages of [p, p + bytes) resident in one call, several
// times cheaper than the fault each page takes when first written. Memory
// is made resident only for frames that have arrived in full, never for what
// a header merely claims. Where the system lacks the call, the pages fault
// in as they are written.
void MakeResident(void* p, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

// A buffer of `bytes`, resident, kept by the vector from then on.
void SizeBuffer(std::vector<uint8_t>& buffer, size_t bytes) {
  if (buffer.capacity() < bytes) {
    buffer.reserve(bytes);
    MakeResident(buffer.data(), bytes);
  }
}

struct Slot {
  FrameSlot frame;
  uint64_t bytesRead = 0;  // of the input, once this frame was read
  int64_t number = -1;     // the frame it holds, once read
  Step step = Step::kFree;
  bool prepared = false;  // PrepareOutput has run, from the slot's first frame on
};

class Pipeline {
 public:
  explicit Pipeline(const PipelineJob& job)
      : job_(job), slots_(static_cast<size_t>(std::max(1, job.frameSlots))) {}

  int64_t Run() {
    std::thread reader;
    if (!StartThread(reader, [this] { ReadFrames(); })) {
      RunAlone();
    } else {
      // Without a writer the caller writes each frame it filters, and is
      // then the only filter, so that the frames stay in order.
      std::thread writer;
      writeInline_ = !StartThread(writer, [this] { WriteFrames(); });
      std::vector<std::thread> filters;
      for (size_t f = 1; !writeInline_ && f < job_.filters.size(); ++f) {
        std::thread t;
        if (!StartThread(t, [this, f] { FilterFrames(*job_.filters[f]); })) break;
        filters.push_back(std::move(t));
      }
      FilterFrames(*job_.filters[0]);
      for (std::thread& t : filters) t.join();
      reader.join();
      if (writer.joinable()) writer.join();
    }
    if (writeFault_) std::rethrow_exception(writeFault_);
    if (otherFault_) std::rethrow_exception(otherFault_);
    // A filter fault stops the reading, so that it lies before any fault
    // of the input the reader may yet have met.
    if (filterFault_) std::rethrow_exception(filterFault_);
    if (readFault_) std::rethrow_exception(readFault_);
    return written_;
  }

 private:
  Slot& SlotOf(int64_t frame) { return slots_[static_cast<size_t>(frame) % slots_.size()]; }

  // False, with `t` not started, when the thread cannot be had (or the test
  // seam refuses it).
  template <typename Fn>
  bool StartThread(std::thread& t, Fn fn) {
    if (job_.threadStartLimitForTesting >= 0 && threadsStarted_ >= job_.threadStartLimitForTesting)
      return false;
    try {
      t = std::thread(fn);
    } catch (...) {
      return false;
    }
    ++threadsStarted_;
    return true;
  }

  // True once frame i will never come: the input ended before it, the
  // filter failed on an earlier one, or the pipeline stops.
  bool Gone(int64_t i) const { return stopping_ || (end_ >= 0 && i >= end_); }

  // Under the lock: no frame from `i` on is to go through.
  void EndAt(int64_t i) {
    if (end_ < 0 || i < end_) end_ = i;
  }

  void Set(Slot& s, Step step) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s.step = step;
    }
    changed_.notify_all();
  }

  void Stop(std::exception_ptr& fault) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!fault) fault = std::current_exception();
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // Reads frame i into `s`; false when the input has ended or failed there,
  // or the slot's output could not be had.
  bool ReadOne(int64_t i, Slot& s) {
    const StreamFormat& format = job_.reader->format();
    bool more = false;
    try {
      // Once a frame has come in full, the others' buffers are made at
      // once rather than grown as their bytes arrive.
      if (i > 0) SizeBuffer(s.frame.source.bytes, format.frameBytes());
      more = ReadFrameStage(*job_.reader, s.frame);
      s.bytesRead = job_.reader->bytesRead();
    } catch (...) {
      // The frames before the fault still go out.
      std::lock_guard<std::mutex> lock(mutex_);
      readFault_ = std::current_exception();
      EndAt(i);
      changed_.notify_all();
      return false;
    }
    if (!more) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        EndAt(i);
      }
      changed_.notify_all();
      return false;
    }
    if (!s.prepared) {
      // The reader alone touches the slot until it is handed on.
      try {
        if (format.kind == StreamKind::kY4m) SizeBuffer(s.frame.output, format.frameBytes());
        PrepareOutput(format, s.frame);
      } catch (...) {
        Stop(otherFault_);
        return false;
      }
      s.prepared = true;
    }
    s.number = i;
    return true;
  }

  bool FilterOne(int64_t i, Slot& s, SlotFilter& filter) {
    try {
      filter.Run(s.frame);
    } catch (const FilterError&) {
      // As a fault of the input at this frame: the frames before it go
      // out, no frame after it is read. Of two filters' faults the earlier
      // frame's counts.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!filterFault_ || i < filterFaultAt_) {
        filterFault_ = std::current_exception();
        filterFaultAt_ = i;
      }
      EndAt(i);
      changed_.notify_all();
      return false;
    } catch (...) {
      Stop(otherFault_);
      return false;
    }
    return true;
  }

  bool WriteOne(int64_t i, const Slot& s) {
    try {
      WriteFrameStage(*job_.writer, s.frame);
    } catch (...) {
      Stop(writeFault_);
      return false;
    }
    written_ = i + 1;
    if (job_.progress) job_.progress->Update(written_, s.bytesRead);
    return true;
  }

  // Every step on the caller, one frame after another, in one slot.
  void RunAlone() {
    Slot& s = slots_[0];
    for (int64_t i = 0;; ++i)
      if (!ReadOne(i, s) || !FilterOne(i, s, *job_.filters[0]) || !WriteOne(i, s)) return;
  }

  void ReadFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kFree; });
        if (Gone(i)) return;
      }
      if (!ReadOne(i, s)) return;
      Set(s, Step::kRead);
    }
  }

  // Each filter takes the next frame no filter has taken.
  void FilterFrames(SlotFilter& filter) {
    for (;;) {
      int64_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        i = nextToFilter_++;
        Slot& s = SlotOf(i);
        // The slot may still hold an earlier frame another filter has yet
        // to finish.
        changed_.wait(lock, [&] { return Gone(i) || (s.step == Step::kRead && s.number == i); });
        if (Gone(i)) return;
      }
      Slot& s = SlotOf(i);
      if (!FilterOne(i, s, filter)) return;
      if (writeInline_) {
        if (!WriteOne(i, s)) return;
        Set(s, Step::kFree);
      } else {
        Set(s, Step::kFiltered);
      }
    }
  }

  void WriteFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kFiltered; });
        if (Gone(i)) break;
      }
      if (!WriteOne(i, s)) break;
      Set(s, Step::kFree);
    }
  }

  const PipelineJob& job_;
  std::vector<Slot> slots_;
  int32_t threadsStarted_ = 0;  // the caller's
  bool writeInline_ = false;    // set before any filter runs
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_:
  int64_t end_ = -1;  // the first frame not to go through, once known
  bool stopping_ = false;
  int64_t nextToFilter_ = 0;
  std::exception_ptr readFault_, filterFault_, writeFault_, otherFault_;
  int64_t filterFaultAt_ = -1;
  int64_t written_ = 0;  // the writer's; read once it has been joined
};

}  // namespace

int64_t RunFramePipeline(const PipelineJob& job) {
  Pipeline pipeline(job);
  return pipeline.Run();
}

}  // namespace quorvel
