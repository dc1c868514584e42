#include "cli/frame_pipeline.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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

// An image of the frame's size, not cleared: every pixel is written before
// it is read. Large pages where the system offers them, resident at once.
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
  MakeResident(p, bytes);
  return ImageMemory(static_cast<YcPixel*>(p));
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
  YcPixel* edit = nullptr;     // the frame's image from its conversion in,
  YcPixel* scratch = nullptr;  // and the filter's scratch image while it runs
  const YcPixel* result = nullptr;
  uint64_t bytesRead = 0;  // of the input, once this frame was read
  Step step = Step::kFree;
  // Of the conversion under way: bands handed out and bands finished.
  int32_t bandsTaken = 0, bandsDone = 0;
  bool outputReady = false;  // frame.output is sized, from the slot's first frame on
};

// A band of rows of one frame's conversion, in or out.
struct Band {
  Slot* slot = nullptr;
  int32_t firstRow = 0, endRow = 0;
  bool out = false;
};

class Pipeline {
 public:
  explicit Pipeline(const PipelineJob& job)
      : job_(job),
        slots_(SlotCount(job)),
        pixels_(static_cast<size_t>(job.reader->format().width) * job.reader->format().height),
        activeConverters_(std::clamp(job.convertersAtStart, 1, job.converterThreads)) {
    // Bands of whole chroma rows, two for each converter thread when there
    // are several, so that a thread held up elsewhere holds up only a small
    // part of the frame.
    const int32_t height = job.reader->format().height;
    const int32_t step = job.converter->bandRowStep();
    const int32_t steps = (height + step - 1) / step;
    bands_ = job.converterThreads > 1 ? std::min(steps, 2 * job.converterThreads) : 1;
    bandRows_ = (steps + bands_ - 1) / bands_ * step;
    // The lists never grow after this, however the frames come and go.
    images_.reserve(slots_.size() + 1);
    free_.reserve(slots_.size() + 1);
  }

  int64_t Run() {
    std::vector<std::thread> threads;
    threads.emplace_back(&Pipeline::ReadFrames, this);
    for (int32_t i = 0; i < job_.converterThreads; ++i)
      threads.emplace_back(&Pipeline::ConvertFrames, this, i);
    threads.emplace_back(&Pipeline::WriteFrames, this);
    FilterFrames();
    for (std::thread& t : threads) t.join();
    if (maker_.joinable()) maker_.join();
    if (writeFault_) std::rethrow_exception(writeFault_);
    if (otherFault_) std::rethrow_exception(otherFault_);
    if (readFault_) std::rethrow_exception(readFault_);
    return written_;
  }

 private:
  static size_t SlotCount(const PipelineJob& job) {
    return static_cast<size_t>(std::max(4, job.frameSlots));
  }

  Slot& SlotOf(int64_t frame) { return slots_[static_cast<size_t>(frame) % slots_.size()]; }

  // True once frame i will never come: the input ended before it, or the
  // pipeline stops.
  bool Gone(int64_t i) const { return stopping_ || (end_ >= 0 && i >= end_); }

  template <typename Change>
  void Update(Change change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  void Set(Slot& s, Step step) {
    Update([&] { s.step = step; });
  }

  void Stop(std::exception_ptr& fault) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!fault) fault = std::current_exception();
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // A slot holds one image from its conversion in to its conversion out,
  // and the one being filtered a second: one image more than slots. They are
  // made once the first frame has come in full and go to the free list as
  // they are ready: the two the first frame needs first, then the others each
  // on a thread of its own (the system makes pages resident faster so).
  void StartMakingImages() {
    maker_ = std::thread([this] {
      try {
        MakeImage();
        MakeImage();
      } catch (...) {
        Stop(otherFault_);
        return;
      }
      std::vector<std::thread> helpers;
      try {
        helpers.reserve(slots_.size());
        for (size_t i = 2; i <= slots_.size(); ++i) {
          helpers.emplace_back([this] {
            try {
              MakeImage();
            } catch (...) {
              Stop(otherFault_);
            }
          });
        }
      } catch (...) {
        Stop(otherFault_);
      }
      for (std::thread& t : helpers) t.join();
    });
  }

  void MakeImage() {
    ImageMemory image = AllocateImage(pixels_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(image.get());
      images_.push_back(std::move(image));
    }
    changed_.notify_all();
  }

  // Under the lock: an image off the free list, if any.
  YcPixel* TakeImage() {
    if (free_.empty()) return nullptr;
    YcPixel* image = free_.back();
    free_.pop_back();
    return image;
  }

  void ReadFrames() {
    const size_t frameBytes = job_.reader->format().frameBytes();
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || s.step == Step::kFree; });
        if (stopping_) return;
      }
      bool more = false;
      try {
        // Once a frame has come in full, the others' buffers are made at
        // once rather than grown as their bytes arrive.
        if (i > 0) SizeBuffer(s.frame.source.bytes, frameBytes);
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
      if (i == 0) {
        try {
          StartMakingImages();
        } catch (...) {
          Stop(otherFault_);
          return;
        }
      }
      Set(s, Step::kRead);
      if (!s.outputReady) {
        // The slot's output is made while its frame is converted and
        // filtered, before it is converted back (the reader alone touches
        // it until then).
        try {
          SizeBuffer(s.frame.output, frameBytes);
          PrepareOutput(*job_.converter, s.frame);
        } catch (...) {
          Stop(otherFault_);
          return;
        }
        Update([&] { s.outputReady = true; });
      }
    }
  }

  // Whether more converter threads would have kept the filter from
  // waiting: every working one is busy and a conversion waits for a thread.
  bool ConversionsBehind() const {
    if (busyConverters_ < activeConverters_) return false;
    for (const Slot& s : slots_) {
      const bool open = s.bandsTaken < bands_;
      if ((s.step == Step::kFiltered && s.outputReady) ||
          (s.step == Step::kRead && !free_.empty()) ||
          ((s.step == Step::kConvertingIn || s.step == Step::kConvertingOut) && open))
        return true;
    }
    return false;
  }

  // Hands out the next band of the oldest conversion, a way out first so
  // that slots come free.
  bool TakeBand(Band& band) {
    Slot* best = nullptr;
    bool bestOut = false;
    for (Slot& s : slots_) {
      const bool open = s.bandsTaken < bands_;
      const bool out =
          (s.step == Step::kFiltered && s.outputReady) || (s.step == Step::kConvertingOut && open);
      // A conversion in starts once an image is free for it.
      const bool in =
          (s.step == Step::kRead && !free_.empty()) || (s.step == Step::kConvertingIn && open);
      if (!out && !in) continue;
      if (!best || (out && !bestOut) || (out == bestOut && s.frame.index < best->frame.index)) {
        best = &s;
        bestOut = out;
      }
    }
    if (!best) return false;
    if (best->step == Step::kFiltered || best->step == Step::kRead) {
      best->step = bestOut ? Step::kConvertingOut : Step::kConvertingIn;
      best->bandsTaken = best->bandsDone = 0;
      if (!bestOut) best->edit = TakeImage();
    }
    const int32_t height = job_.reader->format().height;
    band.slot = best;
    band.out = bestOut;
    band.firstRow = std::min(height, best->bandsTaken * bandRows_);
    band.endRow = std::min(height, band.firstRow + bandRows_);
    ++best->bandsTaken;
    ++busyConverters_;
    return true;
  }

  // Converter thread `index` works once that many others do.
  void ConvertFrames(int32_t index) {
    for (;;) {
      Band band;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
          return stopping_ || finished_ || (index < activeConverters_ && TakeBand(band));
        });
        if (!band.slot) return;
      }
      Slot& s = *band.slot;
      try {
        if (band.out)
          ConvertOutStage(*job_.converter, s.result, job_.view, s.frame, band.firstRow,
                          band.endRow);
        else
          ConvertInStage(*job_.converter, s.frame, s.edit, band.firstRow, band.endRow);
      } catch (...) {
        Stop(otherFault_);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --busyConverters_;
        if (++s.bandsDone < bands_) continue;
        if (band.out) {
          free_.push_back(const_cast<YcPixel*>(s.result));
          s.result = nullptr;
          s.step = Step::kReady;
        } else {
          s.step = Step::kConverted;
        }
      }
      changed_.notify_all();
    }
  }

  void FilterFrames() {
    for (int64_t i = 0;; ++i) {
      Slot& s = SlotOf(i);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [&] { return Gone(i) || (s.step == Step::kConverted && !free_.empty()); };
        // One converter thread works at first; another joins whenever the
        // filter has to wait for conversions, once every slot is in use.
        if (!ready() && i >= static_cast<int64_t>(slots_.size()) && ConversionsBehind() &&
            activeConverters_ < job_.converterThreads) {
          ++activeConverters_;
          changed_.notify_all();
        }
        changed_.wait(lock, ready);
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
  const size_t pixels_;
  int32_t bands_ = 1, bandRows_ = 0;  // of each conversion
  int32_t activeConverters_;          // guarded by mutex_, as are the others below
  int32_t busyConverters_ = 0;
  std::thread maker_;  // of the images, started by the reader
  std::vector<ImageMemory> images_;
  std::vector<YcPixel*> free_;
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
