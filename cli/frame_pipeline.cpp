#include "cli/frame_pipeline.h"

#include <sys/mman.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/frame_loop.h"

namespace quorvel {

namespace {

// A frame's steps, in order; a slot goes round them and back to kFree.
enum class Step { kFree, kRead, kConvertingIn, kConverted, kFiltered, kConvertingOut, kReady };

// An image of the frame's size, not cleared: every pixel is written before
// it is read. Large pages where the system offers them, so that touching
// a new image costs a few page faults, not thousands.
struct ImageDeleter {
  void operator()(YcPixel* p) const { std::free(p); }
};
using ImageMemory = std::unique_ptr<YcPixel, ImageDeleter>;

ImageMemory AllocateImage(size_t pixels) {
  constexpr size_t kLargePage = size_t{2} << 20;
  const size_t bytes = (pixels * sizeof(YcPixel) + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, bytes);
  if (!p) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return ImageMemory(static_cast<YcPixel*>(p));
}

struct Slot {
  FrameSlot frame;
  YcPixel* edit = nullptr;     // the frame's image from its conversion in,
  YcPixel* scratch = nullptr;  // and the filter's scratch image while it runs
  const YcPixel* result = nullptr;
  uint64_t bytesRead = 0;  // of the input, once this frame was read
  Step step = Step::kFree;
};

class Pipeline {
 public:
  // A slot holds one image from its conversion in to its conversion out,
  // and the one being filtered a second: one image more than slots.
  explicit Pipeline(const PipelineJob& job) : job_(job), slots_(SlotCount(job)) {
    const size_t pixels =
        static_cast<size_t>(job.reader->format().width) * job.reader->format().height;
    for (size_t i = 0; i <= slots_.size(); ++i) {
      images_.push_back(AllocateImage(pixels));
      free_.push_back(images_.back().get());
    }
  }

  int64_t Run() {
    std::vector<std::thread> threads;
    threads.emplace_back(&Pipeline::ReadFrames, this);
    for (int32_t i = 0; i < job_.converterThreads; ++i)
      threads.emplace_back(&Pipeline::ConvertFrames, this);
    threads.emplace_back(&Pipeline::WriteFrames, this);
    FilterFrames();
    for (std::thread& t : threads) t.join();
    if (writeFault_) std::rethrow_exception(writeFault_);
    if (otherFault_) std::rethrow_exception(otherFault_);
    if (readFault_) std::rethrow_exception(readFault_);
    return written_;
  }

 private:
  // A frame reading, filtering and writing, and one converting on each
  // converter thread either way keep every thread busy; a slot holds two
  // images of the frame, so there are no more.
  static size_t SlotCount(const PipelineJob& job) {
    return static_cast<size_t>(2 + 2 * job.converterThreads);
  }

  Slot& SlotOf(int64_t frame) { return slots_[static_cast<size_t>(frame) % slots_.size()]; }

  // True once frame i will never come: the input ended before it, or the
  // pipeline stops.
  bool Gone(int64_t i) const { return stopping_ || (end_ >= 0 && i >= end_); }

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
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || s.step == Step::kFree; });
        if (stopping_) return;
      }
      bool more = false;
      try {
        more = ReadFrameStage(*job_.reader, s.frame);
        s.bytesRead = job_.reader->bytesRead();
      } catch (...) {
        // The frames before the fault still go out.
        std::lock_guard<std::mutex> lock(mutex_);
        readFault_ = std::current_exception();
        end_ = i;
        changed_.notify_all();
        return;
      }
      if (!more) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          end_ = i;
        }
        changed_.notify_all();
        return;
      }
      Set(s, Step::kRead);
    }
  }

  // An image off the free list (there always is one, see the constructor).
  YcPixel* TakeImage() {
    YcPixel* image = free_.back();
    free_.pop_back();
    return image;
  }

  // Takes the oldest frame waiting for a conversion, a way out first so
  // that slots come free.
  Slot* TakeConversion() {
    Slot* best = nullptr;
    for (Slot& s : slots_) {
      const bool out = s.step == Step::kFiltered, in = s.step == Step::kRead;
      if (!out && !in) continue;
      if (!best || (out && best->step != Step::kFiltered) ||
          (out == (best->step == Step::kFiltered) && s.frame.index < best->frame.index))
        best = &s;
    }
    if (best && best->step == Step::kFiltered) {
      best->step = Step::kConvertingOut;
    } else if (best) {
      best->step = Step::kConvertingIn;
      best->edit = TakeImage();
    }
    return best;
  }

  void ConvertFrames() {
    for (;;) {
      Slot* s = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || finished_ || (s = TakeConversion()); });
        if (!s) return;
      }
      try {
        if (s->step == Step::kConvertingIn) {
          ConvertInStage(*job_.converter, s->frame, s->edit);
          Set(*s, Step::kConverted);
        } else {
          ConvertOutStage(*job_.converter, s->result, job_.view, s->frame);
          std::lock_guard<std::mutex> lock(mutex_);
          free_.push_back(const_cast<YcPixel*>(s->result));
          s->result = nullptr;
          s->step = Step::kReady;
          changed_.notify_all();
        }
      } catch (...) {
        Stop(otherFault_);
        return;
      }
    }
  }

  void FilterFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kConverted; });
        if (s.step != Step::kConverted || stopping_) break;
        s.scratch = TakeImage();
      }
      try {
        s.result = job_.filter->RunOn(s.edit, s.scratch);
      } catch (...) {
        Stop(otherFault_);
        break;
      }
      // The image without the result is free again.
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(s.result == s.edit ? s.scratch : s.edit);
      s.edit = s.scratch = nullptr;
      s.step = Step::kFiltered;
      changed_.notify_all();
    }
  }

  void WriteFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return Gone(i) || s.step == Step::kReady; });
        if (s.step != Step::kReady || stopping_) break;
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
    // Nothing more to convert once the last frame is out.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  const PipelineJob& job_;
  std::vector<Slot> slots_;
  std::vector<ImageMemory> images_;
  std::vector<YcPixel*> free_;  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t end_ = -1;  // frames in the input, once known
  bool stopping_ = false;
  bool finished_ = false;
  int64_t written_ = 0;
  std::exception_ptr readFault_, writeFault_, otherFault_;
};

}  // namespace

int64_t RunFramePipeline(const PipelineJob& job) {
  Pipeline pipeline(job);
  return pipeline.Run();
}

}  // namespace quorvel
