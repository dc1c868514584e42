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
  Step step = Step::kFree;
  bool prepared = false;  // PrepareOutput has run, from the slot's first frame on
};

class Pipeline {
 public:
  explicit Pipeline(const PipelineJob& job)
      : job_(job), slots_(static_cast<size_t>(std::max(1, job.frameSlots))) {}

  int64_t Run() {
    std::thread reader(&Pipeline::ReadFrames, this);
    std::thread writer;
    try {
      writer = std::thread(&Pipeline::WriteFrames, this);
    } catch (...) {
      Stop(otherFault_);
    }
    FilterFrames();
    reader.join();
    if (writer.joinable()) writer.join();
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

  void ReadFrames() {
    const StreamFormat& format = job_.reader->format();
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kFree; });
        if (Gone(i)) return;
      }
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
        return;
      }
      if (!more) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          EndAt(i);
        }
        changed_.notify_all();
        return;
      }
      if (!s.prepared) {
        // The reader alone touches the slot until it is handed on.
        try {
          if (format.kind == StreamKind::kY4m) SizeBuffer(s.frame.output, format.frameBytes());
          PrepareOutput(format, s.frame);
        } catch (...) {
          Stop(otherFault_);
          return;
        }
        s.prepared = true;
      }
      Set(s, Step::kRead);
    }
  }

  void FilterFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kRead; });
        if (Gone(i)) break;
      }
      try {
        job_.filter->Run(s.frame);
      } catch (const FilterError&) {
        // As a fault of the input at this frame: the frames before it go
        // out, no frame after it is read.
        std::lock_guard<std::mutex> lock(mutex_);
        filterFault_ = std::current_exception();
        EndAt(i);
        changed_.notify_all();
        break;
      } catch (...) {
        Stop(otherFault_);
        break;
      }
      Set(s, Step::kFiltered);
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
      try {
        WriteFrameStage(*job_.writer, s.frame);
      } catch (...) {
        Stop(writeFault_);
        break;
      }
      written_ = i + 1;
      if (job_.progress) job_.progress->Update(written_, s.bytesRead);
      Set(s, Step::kFree);
    }
  }

  const PipelineJob& job_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_:
  int64_t end_ = -1;  // the first frame not to go through, once known
  bool stopping_ = false;
  std::exception_ptr readFault_, filterFault_, writeFault_, otherFault_;
  int64_t written_ = 0;  // the writer's; read once it has been joined
};

}  // namespace

int64_t RunFramePipeline(const PipelineJob& job) {
  Pipeline pipeline(job);
  return pipeline.Run();
}

}  // namespace quorvel
