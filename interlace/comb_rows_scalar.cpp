// SPDX-License-Identifier: BSD-2-Clause
#include <cstdlib>

#include "interlace/comb_rows.h"

namespace quorvel {

namespace {

// Computes the comb counters' row kernels one sample at a time. The range versions do the work
// over columns from `from` up to `width`, so they can also finish a row whose first columns are
// already done. The table's function types have no start column, so small wrappers pass 0 and
// cover the whole row. The kernels hold no state between calls, and each column depends only on
// the same column of the rows passed in.
inline int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Magnitudes are formed in 32 bits, so -32768 is strong at every level below 32768.
inline bool Strong(int16_t v, int32_t level) {
  return std::abs(static_cast<int32_t>(v)) > level;
}

void SecondDifferenceRow(const int16_t* above, const int16_t* row, const int16_t* below,
                         int16_t* out, int32_t width) {
  SecondDifferenceRowScalar(above, row, below, out, 0, width);
}
void StrongSecondDifferenceRow(const int16_t* above, const int16_t* row, const int16_t* below,
                               int16_t* out, int32_t width, int32_t combLevel) {
  StrongSecondDifferenceRowScalar(above, row, below, out, 0, width, combLevel);
}
void AlternatingSignRow(const int16_t* above, const int16_t* row, const int16_t* below,
                        int16_t* out, int32_t width) {
  AlternatingSignRowScalar(above, row, below, out, 0, width);
}
int32_t CountAlternatingRow(const int16_t* above, const int16_t* row, const int16_t* below,
                            int32_t width, int32_t combLevel, YcPixel* map) {
  return CountAlternatingRowScalar(above, row, below, 0, width, combLevel, map);
}
int32_t CountCombRow(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map) {
  return CountCombRowScalar(row, 0, width, combLevel, map);
}
void EvenFieldRow(const int16_t* above, const int16_t* below, int16_t* out, int32_t width) {
  EvenFieldRowScalar(above, below, out, 0, width);
}

}  // namespace

void SecondDifferenceRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                               int16_t* out, int32_t from, int32_t width) {
  // With 20000 in the row and -20000 on both sides, the 32-bit value 80000 wraps to 14464.
  for (int32_t c = from; c < width; ++c) out[c] = Low16(2 * row[c] - below[c] - above[c]);
}

void StrongSecondDifferenceRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                                     int16_t* out, int32_t from, int32_t width, int32_t combLevel) {
  for (int32_t c = from; c < width; ++c) {
    // Strength is judged after the wrap: 16384 between two samples of -16384 gives 65536, which
    // becomes 0 and counts as weak.
    const int16_t d = Low16(2 * row[c] - below[c] - above[c]);
    out[c] = Strong(d, combLevel) ? d : int16_t{0};
  }
}

// 5, -7, 6 gives -7, while 5, -7, 0 gives 0, so a sample zeroed as weak also breaks the run for
// the rows next to it.
void AlternatingSignRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                              int16_t* out, int32_t from, int32_t width) {
  for (int32_t c = from; c < width; ++c) {
    const int16_t p = above[c], m = row[c], n = below[c];
    const bool alternates = (p < 0 && m > 0 && n < 0) || (p > 0 && m < 0 && n > 0);
    out[c] = alternates ? m : int16_t{0};
  }
}

int32_t CountAlternatingRowScalar(const int16_t* above, const int16_t* row, const int16_t* below,
                                  int32_t from, int32_t width, int32_t combLevel, YcPixel* map) {
  int32_t count = 0;
  for (int32_t c = from; c < width; ++c) {
    int16_t value;
    // Each column is handled as a row of one sample, so the result matches the two separate
    // kernels by construction.
    AlternatingSignRowScalar(above + c, row + c, below + c, &value, 0, 1);
    // A null map must stay null here, since an offset pointer would pass the callee's test and be
    // written through.
    count += CountCombRowScalar(&value, 0, 1, combLevel, map ? map + c : nullptr);
  }
  return count;
}

int32_t CountCombRowScalar(const int16_t* row, int32_t from, int32_t width, int32_t combLevel,
                           YcPixel* map) {
  int32_t count = 0;
  for (int32_t c = from; c < width; ++c) {
    // The magnitude of -32768 wraps back to -32768, so at level 100 it is not counted although
    // -101 is; Strong would accept both.
    const int16_t m = Low16(std::abs(static_cast<int32_t>(row[c])));
    const bool counted = m > combLevel;
    count += counted;
    // Only y is written, and uncounted columns are set to 0 so that no earlier map value remains.
    if (map) map[c].y = counted ? m : int16_t{0};
  }
  return count;
}

void EvenFieldRowScalar(const int16_t* above, const int16_t* below, int16_t* out, int32_t from,
                        int32_t width) {
  // The sum is formed in 32 bits and halved toward zero: -3 gives -1.
  for (int32_t c = from; c < width; ++c)
    out[c] = static_cast<int16_t>((static_cast<int32_t>(above[c]) + below[c]) / 2);
}

// Sets all six pointers, so the table is complete after this call alone.
void FillCombRowKernelsScalar(CombKernels& table) {
  table.secondDifferenceRow = SecondDifferenceRow;
  table.strongSecondDifferenceRow = StrongSecondDifferenceRow;
  table.alternatingSignRow = AlternatingSignRow;
  table.countAlternatingRow = CountAlternatingRow;
  table.countCombRow = CountCombRow;
  table.evenFieldRow = EvenFieldRow;
}

}  // namespace quorvel
