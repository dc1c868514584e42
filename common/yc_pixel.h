// SPDX-License-Identifier: BSD-2-Clause
// The filter's pixel: three signed 16-bit samples. Luma is nominally
// 0..4095 (the strength stage clamps it to that); chroma is signed around 0.
#pragma once

#include <cstdint>

namespace quorvel {

struct YcPixel {
  int16_t y;
  int16_t cb;
  int16_t cr;

  friend bool operator==(const YcPixel&, const YcPixel&) = default;
};
static_assert(sizeof(YcPixel) == 6, "YcPixel is three packed 16-bit samples");

}  // namespace quorvel
