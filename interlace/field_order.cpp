// SPDX-License-Identifier: BSD-2-Clause
#include "interlace/field_order.h"

#include <cstring>

namespace quorvel {

namespace {

// Reorders rows between the edit and scratch images, with SeparatedRow as the one mapping for both
// directions. Each direction permutes into the other image, because moving rows in place would
// overwrite some not yet read, then copies the result back.
void CopyRow(const Frame& f, const YcPixel* from, int32_t fromRow, YcPixel* to, int32_t toRow) {
  const size_t stride = static_cast<size_t>(f.stride);
  std::memcpy(to + toRow * stride, from + fromRow * stride,
              static_cast<size_t>(f.width) * sizeof(YcPixel));
}

}  // namespace

int32_t SeparatedRow(int32_t row, int32_t height) {
  // The extra row of an odd height is even: with height 5, rows 0, 2, 4 go to 0, 1, 2 and rows 1,
  // 3 to 3, 4.
  const int32_t evenRows = (height + 1) / 2;
  return row % 2 == 0 ? row / 2 : evenRows + (row - 1) / 2;
}

void SeparateFields(const Frame& frame) {
  if (frame.width <= 0) return;
  for (int32_t i = 0; i < frame.height; ++i)
    CopyRow(frame, frame.edit, i, frame.scratch, SeparatedRow(i, frame.height));
  for (int32_t r = 0; r < frame.height; ++r) CopyRow(frame, frame.scratch, r, frame.edit, r);
}

void WeaveFields(const Frame& frame) {
  if (frame.width <= 0) return;
  for (int32_t j = 0; j < frame.height; ++j)
    CopyRow(frame, frame.scratch, SeparatedRow(j, frame.height), frame.edit, j);
  for (int32_t r = 0; r < frame.height; ++r) CopyRow(frame, frame.edit, r, frame.scratch, r);
}

}  // namespace quorvel
