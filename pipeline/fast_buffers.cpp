// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/fast_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace quorvel {

namespace {

// Sizes, allocates and frees the frame planes and the per-thread scratch rows. A fit first
// computes every size with overflow checks, then allocates whatever must grow, and only when all
// of that succeeded replaces the old blocks. All threads' rows are carved from one block without
// bounds checks, so the size computed for a thread and the pieces carved for it must change
// together.
constexpr size_t kAlign = 64;

size_t RoundUp(size_t v, size_t to) {
  return (v + to - 1) / to * to;
}

// Carves aligned pieces out of one block.
struct Carver {
  // Must start on a kAlign boundary; each step is a multiple of kAlign, so every later piece is
  // aligned too.
  uint8_t* next;
  template <typename T>
  T* Take(size_t count) {
    T* p = reinterpret_cast<T*>(next);
    next += RoundUp(count * sizeof(T), kAlign);
    return p;
  }
};

// The four rings take 32 rows; the other 6 are flat, strength, newLuma, row, zeros and ranges.
constexpr int32_t kRowsPerThread = 4 * kRingRows + 6;

// Sizes that stay within `limit`: every product and sum is checked, so that
// a size that would wrap is refused instead of allocating a short block.
class Sizes {
 public:
  explicit Sizes(size_t limit) : limit_(limit) {}
  bool ok() const { return ok_; }
  size_t Times(size_t a, size_t b) {
    // Dividing first avoids forming a product that wraps: with a limit of 100 and b = 8, a = 12
    // passes and 13 is refused.
    if (b != 0 && a > limit_ / b) return Refuse();
    return a * b;
  }
  size_t Plus(size_t a, size_t b) {
    if (a > limit_ || b > limit_ - a) return Refuse();
    return a + b;
  }
  size_t Aligned(size_t v) { return Times(Plus(v, kAlign - 1) / kAlign, kAlign); }

 private:
  size_t Refuse() {
    // A refusal sticks while the arithmetic goes on with 0, so results mean nothing until ok() has
    // been checked at the end.
    ok_ = false;
    return 0;
  }
  size_t limit_;
  bool ok_ = true;
};

// The bytes CarveThread takes for one thread.
size_t ThreadBytes(Sizes& z, size_t rowSamples) {
  // For 1952 samples a row takes 3904 bytes and a double row 15616, so the rows come to 38 * 3904
  // + 16 * 15616 + 2 * 1984 = 402176 bytes before the memo.
  const size_t row = z.Aligned(z.Times(rowSamples, sizeof(int16_t)));
  const size_t doubleRow = z.Aligned(z.Times(rowSamples, sizeof(double)));
  size_t bytes = z.Times(kRowsPerThread, row);
  bytes = z.Plus(bytes, z.Times(2 * kRingRows, doubleRow));
  bytes = z.Plus(bytes, z.Times(2, z.Aligned(rowSamples)));
  return z.Plus(bytes, RoundUp(sizeof(FlatnessMemo), kAlign));
}

void CarveThread(Carver& carver, ThreadScratch& t, size_t rowSamples) {
  for (RowRing* ring : {&t.luma, &t.raw, &t.combA, &t.combB}) {
    for (int16_t*& row : ring->rows) row = carver.Take<int16_t>(rowSamples);
    ResetRing(*ring);
  }
  for (double*& row : t.lumaAsDouble) row = carver.Take<double>(rowSamples);
  for (double*& row : t.lumaTimesR) row = carver.Take<double>(rowSamples);
  t.flat = carver.Take<int16_t>(rowSamples);
  t.flatBlockRow = -1;
  t.strength = carver.Take<int16_t>(rowSamples);
  t.newLuma = carver.Take<int16_t>(rowSamples);
  t.row = carver.Take<int16_t>(rowSamples);
  t.zeros = carver.Take<int16_t>(rowSamples);
  // The block comes from malloc uncleared. This row is filled only here and shared by all edge
  // rows, so nothing may write to it later.
  std::memset(t.zeros, 0, rowSamples * sizeof(int16_t));
  // A range of 4 bytes for every 4 columns at least.
  t.ranges = reinterpret_cast<BlockBinRange*>(carver.Take<int16_t>(rowSamples));
  t.blockFlat = carver.Take<uint8_t>(rowSamples);
  carver.Take<uint8_t>(rowSamples);  // spare
  t.memo = new (carver.Take<FlatnessMemo>(1)) FlatnessMemo;
  ClearFlatnessMemo(*t.memo);
}

void* Allocate(bool fails, size_t bytes) {
  return fails ? nullptr : std::malloc(bytes);
}

}  // namespace

bool SizeFastBuffers(int32_t width, int32_t height, int32_t rowWidth, int32_t threads, size_t limit,
                     FastBufferSizes* sizes) {
  if (width <= 0 || height <= 0 || rowWidth < width || threads < 1) return false;
  Sizes z(limit);
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  sizes->lumaSamples = z.Times(w, h);
  // The product is dropped on purpose: the call only checks the plane's size in bytes, which
  // FitFastBuffers multiplies out unchecked.
  z.Times(sizes->lumaSamples, sizeof(int16_t));
  sizes->skinBytes = z.Times(SkinStride(width), h);
  // Room for the kernels to read and write a little past a row's end; the
  // row must stay an int32_t count.
  sizes->rowSamples = RoundUp(static_cast<size_t>(rowWidth) + 32, 32);
  if (sizes->rowSamples > static_cast<size_t>(INT32_MAX)) return false;
  const size_t count = static_cast<size_t>(threads);
  // The extra kAlign bytes cover what is lost when the block's start is rounded up to a boundary.
  sizes->scratchBytes = z.Plus(z.Times(ThreadBytes(z, sizes->rowSamples), count), kAlign);
  sizes->threadBytes = z.Plus(z.Times(sizeof(ThreadScratch), count), kAlign);
  return z.ok();
}

bool FitFastBuffers(FastBuffers& b, int32_t width, int32_t height, int32_t threads,
                    const KernelTable& kernels) {
  const bool fails = b.allocationFailsForTesting;
  // Neither dimension shrinks: with room for 1920 samples and 4 threads, a request for 1280 and 8
  // gives 1920 and 8.
  const int32_t rowWidth = width > b.rowCapacity ? width : b.rowCapacity;
  const int32_t count = threads > b.threadCount ? threads : b.threadCount;
  FastBufferSizes sizes;
  if (!SizeFastBuffers(width, height, rowWidth, count, PTRDIFF_MAX, &sizes)) return false;
  // Capacity counts samples, not rows, so a plane made for 1920 x 1080 also serves 1080 x 1920.
  const bool growLuma = sizes.lumaSamples > b.lumaCapacity;
  const bool growSkin = sizes.skinBytes > b.skinCapacity;
  const bool growThreads = width > b.rowCapacity || threads > b.threadCount;
  // All or nothing: a frame the fast path cannot take holds no new memory.
  void* plane = growLuma ? Allocate(fails, sizes.lumaSamples * sizeof(int16_t)) : nullptr;
  // Cleared once, so that the bytes beyond a row's bits are never undefined.
  void* skin = growSkin && !fails ? std::calloc(sizes.skinBytes, 1) : nullptr;
  void* block = growThreads ? Allocate(fails, sizes.scratchBytes) : nullptr;
  void* threadBlock = growThreads ? Allocate(fails, sizes.threadBytes) : nullptr;
  // Nothing in b has changed yet, so freeing the new blocks is enough to undo the attempt; free
  // ignores the null ones.
  if ((growLuma && !plane) || (growSkin && !skin) || (growThreads && (!block || !threadBlock))) {
    std::free(plane);
    std::free(skin);
    std::free(block);
    std::free(threadBlock);
    return false;
  }
  if (growLuma) {
    std::free(b.lumaPlane);
    b.lumaPlane = static_cast<int16_t*>(plane);
    b.lumaCapacity = sizes.lumaSamples;
  }
  if (growSkin) {
    std::free(b.skinPlane);
    b.skinPlane = static_cast<uint8_t*>(skin);
    b.skinCapacity = sizes.skinBytes;
  }
  if (growThreads) {
    // The aligned start may differ from what malloc returned, so threadBlock is kept for free and
    // b.threads for use.
    auto* scratch = reinterpret_cast<ThreadScratch*>(
        RoundUp(reinterpret_cast<uintptr_t>(threadBlock), alignof(ThreadScratch)));
    Carver carver{reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(block), kAlign))};
    for (int32_t i = 0; i < count; ++i) CarveThread(carver, scratch[i], sizes.rowSamples);
    std::free(b.scratchBlock);
    std::free(b.threadBlock);
    b.scratchBlock = block;
    b.threadBlock = threadBlock;
    b.threads = scratch;
    b.threadCount = count;
    // Rounding slack becomes usable capacity: a width of 1921 gives 1984 samples and a capacity of
    // 1952, so widths up to 1952 need no growth.
    b.rowCapacity = static_cast<int32_t>(sizes.rowSamples) - 32;
  }
  // Runs even when nothing grew, since the caller may pass another table; only its address is
  // kept, so the table must outlive its use by the threads.
  for (int32_t i = 0; i < b.threadCount; ++i) b.threads[i].kernels = &kernels;
  return true;
}

void FreeFastBuffers(FastBuffers& b) {
  // The seam outlives the buffers, as the work buffers' does.
  std::free(b.lumaPlane);
  std::free(b.skinPlane);
  std::free(b.scratchBlock);
  std::free(b.threadBlock);
  b.lumaPlane = nullptr;
  b.threadBlock = nullptr;
  // Zero capacities make the next fit allocate again, and the null pointers make a second call
  // harmless.
  b.lumaCapacity = 0;
  b.skinPlane = nullptr;
  b.skinCapacity = 0;
  b.scratchBlock = nullptr;
  b.threads = nullptr;
  b.threadCount = 0;
  b.rowCapacity = 0;
}

}  // namespace quorvel
