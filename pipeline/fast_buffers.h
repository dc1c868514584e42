// SPDX-License-Identifier: BSD-2-Clause
// The fast path's own buffers: the frame's luma as a plane, and for every
// thread a set of row buffers. They grow with the frame and are kept from
// frame to frame, so a stream of frames of one size allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"

namespace quorvel {

// Rows keyed by their row index: a band walks down the frame and looks up
// the few rows around the current one, computing each only once.
constexpr int32_t kRingRows = 8;

struct RowRing {
  int16_t* rows[kRingRows];
  int32_t tags[kRingRows];
};

inline void ResetRing(RowRing& ring) {
  for (int32_t& t : ring.tags) t = -1;
}

// The slot for row `r`; `fresh` tells whether it must be filled.
inline int16_t* RingSlot(RowRing& ring, int32_t r, bool& fresh) {
  const int32_t i = r & (kRingRows - 1);
  fresh = ring.tags[i] != r;
  if (fresh) ring.tags[i] = r;
  return ring.rows[i];
}

// Each thread's own cache lines: no two threads write to one.
struct alignas(64) ThreadScratch {
  const KernelTable* kernels;       // the instance's, set by FitFastBuffers
  RowRing luma;                     // clamped luma
  double* lumaAsDouble[kRingRows];  // the same rows as doubles, slot for slot
  double* lumaTimesR[kRingRows];    // and as doubles times kWeightScale
  RowRing raw;                      // luma as it came, for rows a band does not own
  RowRing combA;                    // second differences, later the second pass
  RowRing combB;                    // the first pass
  int16_t* flat;
  int32_t flatBlockRow;  // block row `flat` holds, -1 for none
  int16_t* strength;
  int16_t* newLuma;
  int16_t* row;
  int16_t* zeros;         // a row of zeros, for the rows a count treats as 0
  BlockBinRange* ranges;  // of the blocks of a block row
  uint8_t* blockFlat;
  FlatnessMemo* memo;
};

// Tasks per stage at most; the partial results of a stage are kept by task.
constexpr int32_t kMaxTasks = 1024;

// Bytes per row of the skin bits, with room for a kernel to read 4 bytes
// beyond a row's own.
inline size_t SkinStride(int32_t width) {
  return (static_cast<size_t>(width) + 7) / 8 + 4;
}

struct FastBuffers {
  int16_t* lumaPlane = nullptr;  // row r at r * width
  size_t lumaCapacity = 0;
  uint8_t* skinPlane = nullptr;  // skin bits, row r at r * SkinStride(width)
  size_t skinCapacity = 0;
  ThreadScratch* threads = nullptr;
  int32_t threadCount = 0;
  int32_t rowCapacity = 0;  // samples per scratch row
  void* scratchBlock = nullptr;
  void* threadBlock = nullptr;             // holds `threads`, aligned within it
  bool allocationFailsForTesting = false;  // while set, every growth fails
  // Per task, a cache line each.
  struct alignas(64) TaskHistogram {
    int32_t bins[16];
  };
  struct alignas(64) TaskCount {
    int32_t count;
  };
  TaskHistogram histograms[kMaxTasks];
  TaskCount counts[kMaxTasks];
};

// What the buffers take for a frame of width x height, scratch rows of
// `rowWidth` samples (at least the width) and `threads` threads.
struct FastBufferSizes {
  size_t lumaSamples;   // of the luma plane
  size_t skinBytes;     // of the skin plane
  size_t rowSamples;    // per scratch row, with room past its end
  size_t scratchBytes;  // every thread's rows, with room to align them
  size_t threadBytes;   // the threads' records, with room to align them
};
// False when a size, or a size in bytes, would exceed `limit`: such a frame
// cannot have the buffers on this machine.
bool SizeFastBuffers(int32_t width, int32_t height, int32_t rowWidth, int32_t threads, size_t limit,
                     FastBufferSizes* sizes);

// Makes the buffers hold a frame of this size for `threads` threads that
// run `kernels`; false when the memory cannot be had or its size not even
// be expressed (the old buffers are then kept, and nothing new is held).
bool FitFastBuffers(FastBuffers& buffers, int32_t width, int32_t height, int32_t threads,
                    const KernelTable& kernels);
void FreeFastBuffers(FastBuffers& buffers);

}  // namespace quorvel
