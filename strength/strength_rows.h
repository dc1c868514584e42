// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the strength map: the flatness of a row of 2 x 2 blocks,
// the bin ranges of larger blocks, and the strength of a row from the raw
// luma around it.
#pragma once

#include <cstdint>

#include "common/yc_pixel.h"

namespace quorvel {

// One row of the strength map straight from the raw luma (as it came, not
// clamped) of the rows above, at and below it: a row without vertical
// erosion passes its own row for all three. `skin` is the row's skin bits
// (as lumaOfRow gives them), null when skin is not protected; a kernel may
// read up to 4 bytes beyond those of the row.
struct StrengthRowInput {
  const int16_t* above;
  const int16_t* row;
  const int16_t* below;
  const int16_t* flat;  // -1 in flat blocks, 0 elsewhere
  const uint8_t* skin;
  int16_t* strength;
  int32_t width;
  int32_t threshold;  // the dark threshold
};

// Which bin quadruples of 2 x 2 blocks are flat: bit `key` of `bits`, keys
// packed as top-left | top-right << 4 | bottom-left << 8 | bottom-right << 12
// of the bins (clamped luma >> 8). `flatSpan` sums up the table: every key
// whose four bins lie within flatSpan of each other is flat (-1 when not
// even every key of one bin is).
struct FlatKeys2x2 {
  uint8_t bits[65536 / 8];
  int8_t flatSpan;
  bool anyFlat;
};

// The least and the greatest bin of an n x n block and how many of its
// samples fall in each (all n x n when the two are the same).
struct BlockBinRange {
  uint8_t low, high, lowCount, highCount;
};

// The strength map's row kernels.
struct StrengthKernels {
  // -1 across the 2 x 2 blocks of rows `top` and `bottom` that `keys` marks
  // flat, 0 across the others and the columns beyond the last whole block.
  void (*flatRow2x2)(const int16_t* top, const int16_t* bottom, int32_t width,
                     const FlatKeys2x2& keys, int16_t* out);
  // The bin ranges of the `blocks` blocks of n rows (raw luma, clamped
  // before binning), by [n == 8]: n = 4 or 8.
  void (*blockBinRanges[2])(const int16_t* const* rows, int32_t blocks, BlockBinRange* out);
  void (*strengthRow)(const StrengthRowInput& in);
};

void FillStrengthRowKernelsScalar(StrengthKernels& table);
void FillStrengthRowKernelsSse2(StrengthKernels& table);
void FillStrengthRowKernelsAvx2(StrengthKernels& table);
void FillStrengthRowKernelsAvx512(StrengthKernels& table);

// Scalar versions over blocks or columns [from, to), for the heads and tails
// of the faster ones.
void FlatRow2x2Scalar(const int16_t* top, const int16_t* bottom, const FlatKeys2x2& keys,
                      int32_t from, int32_t to, int16_t* out);
void BlockBinRangesScalar(const int16_t* const* rows, int32_t n, int32_t from, int32_t to,
                          BlockBinRange* out);
void StrengthRowScalar(const StrengthRowInput& in, int32_t from, int32_t to);

// The key of 2 x 2 block b of two rows, as FlatKeys2x2 indexes it.
inline uint16_t BlockKey2x2(const int16_t* top, const int16_t* bottom, int32_t b) {
  auto bin = [](int16_t y) { return (y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8; };
  return static_cast<uint16_t>(bin(top[2 * b]) | bin(top[2 * b + 1]) << 4 |
                               bin(bottom[2 * b]) << 8 | bin(bottom[2 * b + 1]) << 12);
}

inline bool FlatKey2x2(const FlatKeys2x2& keys, uint16_t key) {
  return (keys.bits[key >> 3] >> (key & 7)) & 1;
}

}  // namespace quorvel
