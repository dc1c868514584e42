#include "pipeline/fast_buffers.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

constexpr size_t kAlign = 64;

size_t RoundUp(size_t v, size_t to) {
  return (v + to - 1) / to * to;
}

// Carves aligned pieces out of one block.
struct Carver {
  uint8_t* next;
  template <typename T>
  T* Take(size_t count) {
    T* p = reinterpret_cast<T*>(next);
    next += RoundUp(count * sizeof(T), kAlign);
    return p;
  }
};

constexpr int32_t kRowsPerThread = 4 * kRingRows + 6;

size_t ThreadBytes(size_t rowSamples) {
  const size_t row = RoundUp(rowSamples * sizeof(int16_t), kAlign);
  return kRowsPerThread * row + 2 * kRingRows * RoundUp(rowSamples * sizeof(double), kAlign) +
         2 * RoundUp(rowSamples, kAlign) + RoundUp(sizeof(FlatnessMemo), kAlign);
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
  std::memset(t.zeros, 0, rowSamples * sizeof(int16_t));
  // A range of 4 bytes for every 4 columns at least.
  t.ranges = reinterpret_cast<BlockBinRange*>(carver.Take<int16_t>(rowSamples));
  t.blockFlat = carver.Take<uint8_t>(rowSamples);
  carver.Take<uint8_t>(rowSamples);  // spare
  t.memo = new (carver.Take<FlatnessMemo>(1)) FlatnessMemo;
  ClearFlatnessMemo(*t.memo);
}

}  // namespace

bool FitFastBuffers(FastBuffers& b, int32_t width, int32_t height, int32_t threads,
                    const KernelTable& kernels) {
  const bool fails = b.allocationFailsForTesting;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels > b.lumaCapacity) {
    int16_t* plane = fails ? nullptr : static_cast<int16_t*>(std::malloc(pixels * sizeof(int16_t)));
    if (!plane) return false;
    std::free(b.lumaPlane);
    b.lumaPlane = plane;
    b.lumaCapacity = pixels;
  }
  const size_t skinBytes = SkinStride(width) * static_cast<size_t>(height);
  if (skinBytes > b.skinCapacity) {
    // Cleared once, so that the bytes beyond a row's bits are never undefined.
    uint8_t* skin = fails ? nullptr : static_cast<uint8_t*>(std::calloc(skinBytes, 1));
    if (!skin) return false;
    std::free(b.skinPlane);
    b.skinPlane = skin;
    b.skinCapacity = skinBytes;
  }
  if (width > b.rowCapacity || threads > b.threadCount) {
    const int32_t rowSamples = static_cast<int32_t>(
        RoundUp(static_cast<size_t>(width > b.rowCapacity ? width : b.rowCapacity) + 32, 32));
    const int32_t count = threads > b.threadCount ? threads : b.threadCount;
    const size_t perThread = ThreadBytes(static_cast<size_t>(rowSamples));
    void* block = fails ? nullptr : std::malloc(perThread * static_cast<size_t>(count) + kAlign);
    void* threadBlock =
        fails ? nullptr : std::malloc(sizeof(ThreadScratch) * static_cast<size_t>(count) + kAlign);
    if (!block || !threadBlock) {
      std::free(block);
      std::free(threadBlock);
      return false;
    }
    auto* scratch = reinterpret_cast<ThreadScratch*>(
        RoundUp(reinterpret_cast<uintptr_t>(threadBlock), alignof(ThreadScratch)));
    Carver carver{reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(block), kAlign))};
    for (int32_t i = 0; i < count; ++i) CarveThread(carver, scratch[i], rowSamples);
    std::free(b.scratchBlock);
    std::free(b.threadBlock);
    b.scratchBlock = block;
    b.threadBlock = threadBlock;
    b.threads = scratch;
    b.threadCount = count;
    b.rowCapacity = rowSamples - 32;
  }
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
  b.lumaCapacity = 0;
  b.skinPlane = nullptr;
  b.skinCapacity = 0;
  b.scratchBlock = nullptr;
  b.threads = nullptr;
  b.threadCount = 0;
  b.rowCapacity = 0;
}
