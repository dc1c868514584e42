// Row kernels of the strength map: the flatness of a row of 2 x 2 blocks,
// the bin ranges of larger blocks, and the strength of a row from the raw
// luma around it.
#pragma once

#include "host/kernel_table.h"

void FillStrengthRowKernelsScalar(KernelTable& table);
void FillStrengthRowKernelsSse2(KernelTable& table);
void FillStrengthRowKernelsAvx2(KernelTable& table);
void FillStrengthRowKernelsAvx512(KernelTable& table);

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
