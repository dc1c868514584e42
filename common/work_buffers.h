// SPDX-License-Identifier: BSD-2-Clause
// An instance's work buffers: acquired when it starts, released when it
// stops, reused without clearing for every frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/frame.h"

namespace quorvel {

struct WorkBuffers {
  YcPixel* combImage = nullptr;            // comb map, indexed row * stride + column
  int16_t* lineScratch = nullptr;          // one row or one column of differences
  int16_t* blockMap = nullptr;             // flatness map, indexed like combImage
  int16_t* columnScratchA = nullptr;       // one column of second differences
  int16_t* columnScratchB = nullptr;       // one column after the first pass
  size_t pixelCapacity = 0;                // cells of combImage and blockMap
  size_t lineCapacity = 0;                 // entries of lineScratch
  size_t columnCapacity = 0;               // entries of each column scratch
  bool allocationFailsForTesting = false;  // while set, every allocation fails
};

// Sized at start-up for frames up to 860 x 580.
constexpr size_t kInitialWidth = 860;
constexpr size_t kInitialHeight = 580;

bool AllocateWorkBuffers(WorkBuffers& buffers, size_t pixels, size_t line, size_t column);
void FreeWorkBuffers(WorkBuffers& buffers);

// Makes the buffers large enough for the frame, growing them at most once per
// new size; false when they cannot hold it (the old buffers are then kept).
bool FitWorkBuffers(WorkBuffers& buffers, int32_t width, int32_t height, int32_t stride);

}  // namespace quorvel
