// SPDX-License-Identifier: BSD-2-Clause
#include "strength/strength_rows.h"

namespace quorvel {

namespace {

inline int32_t Clamp(int16_t y) {
  return y < 0 ? 0 : (y > 4095 ? 4095 : y);
}

void FlatRow2x2(const int16_t* top, const int16_t* bottom, int32_t width, const FlatKeys2x2& keys,
                int16_t* out) {
  FlatRow2x2Scalar(top, bottom, keys, 0, width / 2, out);
  for (int32_t c = width / 2 * 2; c < width; ++c) out[c] = 0;
}
void BlockBinRanges4(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  BlockBinRangesScalar(rows, 4, 0, blocks, out);
}
void BlockBinRanges8(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  BlockBinRangesScalar(rows, 8, 0, blocks, out);
}
void StrengthRow(const StrengthRowInput& in) {
  StrengthRowScalar(in, 0, in.width);
}

}  // namespace

void FlatRow2x2Scalar(const int16_t* top, const int16_t* bottom, const FlatKeys2x2& keys,
                      int32_t from, int32_t to, int16_t* out) {
  for (int32_t b = from; b < to; ++b) {
    const int16_t flat = FlatKey2x2(keys, BlockKey2x2(top, bottom, b)) ? int16_t{-1} : int16_t{0};
    out[2 * b] = out[2 * b + 1] = flat;
  }
}

void BlockBinRangesScalar(const int16_t* const* rows, int32_t n, int32_t from, int32_t to,
                          BlockBinRange* out) {
  for (int32_t b = from; b < to; ++b) {
    int32_t low = 15, high = 0;
    for (int32_t k = 0; k < n; ++k)
      for (int32_t c = b * n; c < b * n + n; ++c) {
        const int32_t bin = Clamp(rows[k][c]) >> 8;
        low = bin < low ? bin : low;
        high = bin > high ? bin : high;
      }
    int32_t lowCount = 0, highCount = 0;
    for (int32_t k = 0; k < n; ++k)
      for (int32_t c = b * n; c < b * n + n; ++c) {
        const int32_t bin = Clamp(rows[k][c]) >> 8;
        lowCount += bin == low;
        highCount += bin == high;
      }
    out[b] = BlockBinRange{static_cast<uint8_t>(low), static_cast<uint8_t>(high),
                           static_cast<uint8_t>(lowCount), static_cast<uint8_t>(highCount)};
  }
}

void StrengthRowScalar(const StrengthRowInput& in, int32_t from, int32_t to) {
  const int32_t w = in.width;
  const int32_t t = in.threshold;
  // The dark mask eroded along the row and across it: every pixel of the
  // window at or below the threshold. The first and last columns, and every
  // column of a row narrower than 3, are not eroded along the row.
  auto darkColumn = [&](int32_t k) {
    return Clamp(in.row[k]) <= t && Clamp(in.above[k]) <= t && Clamp(in.below[k]) <= t;
  };
  // Each column's test once, carried along: the columns left of, at and
  // right of c.
  bool left = from > 0 && darkColumn(from - 1);
  bool at = from < to && darkColumn(from);
  for (int32_t c = from; c < to; ++c) {
    const bool right = c + 1 < w && darkColumn(c + 1);
    const bool inner = w >= 3 && c > 0 && c < w - 1;
    const bool dark = at && (!inner || (left && right));
    left = at;
    at = right;
    const int32_t y = Clamp(in.row[c]);
    // Both maps fall linearly with brightness; the flatness map at twice the
    // scale of the dark mask.
    const int32_t darkStrength = dark ? ((4095 - y) * 4095) >> 12 : 0;
    const int32_t flatStrength = in.flat[c] ? ((4095 - y) * 4095) >> 11 : 0;
    int32_t s = darkStrength == 0 ? flatStrength : (flatStrength == 0 ? 0 : darkStrength);
    if (in.skin && (in.skin[c / 8] >> (c % 8)) & 1) s = 0;
    in.strength[c] = static_cast<int16_t>(s);
  }
}

void FillStrengthRowKernelsScalar(StrengthKernels& table) {
  table.flatRow2x2 = FlatRow2x2;
  table.blockBinRanges[0] = BlockBinRanges4;
  table.blockBinRanges[1] = BlockBinRanges8;
  table.strengthRow = StrengthRow;
}

}  // namespace quorvel
