// SPDX-License-Identifier: BSD-2-Clause
// The comb counters over a band of rows, row by row with the dispatched
// kernels: the count of a band is the reference count of its rows, so the
// bands of a frame add up to the reference count of the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/row_source.h"

namespace quorvel {

struct CombBand {
  LumaRowSource luma;  // the image's rows, any of 0 .. height - 1
  int32_t width;
  int32_t height;
  int32_t from, to;  // rows whose count (and comb map) this band gives
  bool filtered;     // CountCombs; else CountCombsRaw
  int32_t combLevel;
  YcPixel* map;  // null: no comb map
  size_t mapStride;
};

int32_t CountCombBand(const CombBand& band, ThreadScratch& scratch);

}  // namespace quorvel
