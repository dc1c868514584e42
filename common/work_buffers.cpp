// SPDX-License-Identifier: BSD-2-Clause
#include "common/work_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quorvel {

namespace {

// Allocates, grows and releases the arrays that frames reuse. FitWorkBuffers turns a frame's
// dimensions into element counts and keeps the present set when its capacities suffice; otherwise
// AllocateWorkBuffers builds a whole new set and swaps it in. Growth does not carry the old
// contents over.
template <typename T>
T* AllocateArray(bool fails, size_t count) {
  if (fails || count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  // malloc(0) may return null, which the caller would take for a failure.
  return static_cast<T*>(std::malloc(std::max<size_t>(count, 1) * sizeof(T)));
}

}  // namespace

bool AllocateWorkBuffers(WorkBuffers& buffers, size_t pixels, size_t line, size_t column) {
  const bool fails = buffers.allocationFailsForTesting;
  WorkBuffers fresh;
  fresh.allocationFailsForTesting = fails;
  fresh.combImage = AllocateArray<YcPixel>(fails, pixels);
  fresh.lineScratch = AllocateArray<int16_t>(fails, line);
  fresh.blockMap = AllocateArray<int16_t>(fails, pixels);
  fresh.columnScratchA = AllocateArray<int16_t>(fails, column);
  fresh.columnScratchB = AllocateArray<int16_t>(fails, column);
  if (!fresh.combImage || !fresh.lineScratch || !fresh.blockMap || !fresh.columnScratchA ||
      !fresh.columnScratchB) {
    // Some of these pointers may be null, which free ignores; the caller's set is still untouched.
    FreeWorkBuffers(fresh);
    return false;
  }
  fresh.pixelCapacity = pixels;
  fresh.lineCapacity = line;
  fresh.columnCapacity = column;
  // The old set goes only once the new one is complete, so both exist for a moment.
  FreeWorkBuffers(buffers);
  buffers = fresh;
  return true;
}

void FreeWorkBuffers(WorkBuffers& buffers) {
  std::free(buffers.combImage);
  std::free(buffers.lineScratch);
  std::free(buffers.blockMap);
  std::free(buffers.columnScratchA);
  std::free(buffers.columnScratchB);
  // The reset below would otherwise clear the test switch.
  const bool fails = buffers.allocationFailsForTesting;
  buffers = WorkBuffers{};
  buffers.allocationFailsForTesting = fails;
}

bool FitWorkBuffers(WorkBuffers& buffers, int32_t width, int32_t height, int32_t stride) {
  if (width <= 0 || height <= 0) return buffers.combImage != nullptr;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t s = static_cast<size_t>(stride);
  if (s != 0 && h > std::numeric_limits<size_t>::max() / s) return false;
  const size_t pixels = s * h;
  // lineScratch holds a row or a column; the column scratches hold a column.
  const size_t line = std::max(w, h);
  if (buffers.combImage && pixels <= buffers.pixelCapacity && line <= buffers.lineCapacity &&
      h <= buffers.columnCapacity)
    return true;
  return AllocateWorkBuffers(buffers, std::max(pixels, buffers.pixelCapacity),
                             std::max(line, buffers.lineCapacity),
                             std::max(h, buffers.columnCapacity));
}

}  // namespace quorvel
