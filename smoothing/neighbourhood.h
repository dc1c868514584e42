// SPDX-License-Identifier: BSD-2-Clause
// The neighbour rows and column offsets of a pixel, with their border rules,
// and the 24 ring terms both smoothing modes read.
#pragma once

#include <cstdint>

#include "common/frame.h"

namespace quorvel {

struct Neighbourhood {
  int32_t up1, down1, up2, down2;        // absolute rows
  int32_t left1, right1, left2, right2;  // column offsets
};

// Rows at distance 1 mirror at the border; rows at distance 2 fall back to
// rows 2 and height - 3.
inline void NeighbourRows(int32_t r, int32_t height, Neighbourhood& n) {
  n.up1 = r - 1 >= 0 ? r - 1 : 1;
  n.down1 = r + 1 < height ? r + 1 : height - 2;
  n.up2 = r - 2 >= 1 ? r - 2 : 2;
  n.down2 = r + 2 < height - 1 ? r + 2 : height - 3;
}

// An offset that would leave the image changes its sign.
inline void NeighbourOffsets(int32_t c, int32_t width, Neighbourhood& n) {
  n.left1 = c > 0 ? -1 : 1;
  n.right1 = c < width - 1 ? 1 : -1;
  n.left2 = c > 1 ? -2 : 2;
  n.right2 = c < width - 2 ? 2 : -2;
}

// In frames below 2 x 2 (4 x 3 for the 5x5 ring) the rules name positions
// outside the image; those are brought back to the nearest row or column.
// Inside those limits this never changes a position.
inline int32_t ClampInto(int32_t v, int32_t size) {
  return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

// Terms 1 to 24, in the order both modes read them, as a row selector
// (0 the pixel's row, 1 up1, 2 down1, 3 up2, 4 down2) and a column offset
// selector (0 none, 1 left1, 2 right1, 3 left2, 4 right2).
struct RingTerm {
  uint8_t row;
  uint8_t column;
};
inline constexpr RingTerm kRingTerms[24] = {
    {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2},  // 3x3 ring
    {0, 3}, {0, 4}, {1, 3}, {1, 4}, {2, 3}, {2, 4},                  // 5x5 ring
    {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
};

}  // namespace quorvel
