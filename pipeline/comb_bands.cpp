// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/comb_bands.h"

#include "pipeline/kernel_table.h"

namespace quorvel {

namespace {

// Counts combing over a band by pulling rows on demand: the loop asks for first-pass rows, these
// ask for second differences, and those read source luma. Both passes keep their rows in rings of
// the thread's scratch, so a step down the band computes one new row per pass. The unfiltered
// count reads the second differences directly.
struct Walk {
  const CombBand& band;
  ThreadScratch& t;
};

// Rows 0 and height - 1 of every pass are 0.
bool Inner(const Walk& w, int32_t r) {
  // This also keeps r - 1 and r + 1 inside the image when source rows are read; a height of 1 or 2
  // has no inner row and counts 0.
  return r > 0 && r < w.band.height - 1;
}

const int16_t* SecondDifferences(Walk& w, int32_t r) {
  if (!Inner(w, r)) return w.t.zeros;
  bool fresh;
  int16_t* slot = RingSlot(w.t.combA, r, fresh);
  if (fresh) {
    const int16_t* above = SourceRow(w.band.luma, r - 1);
    const int16_t* row = SourceRow(w.band.luma, r);
    const int16_t* below = SourceRow(w.band.luma, r + 1);
    // The filtered count keeps only strong differences, the raw one all.
    if (w.band.filtered)
      w.t.kernels->comb.strongSecondDifferenceRow(above, row, below, slot, w.band.width,
                                                  w.band.combLevel);
    else
      w.t.kernels->comb.secondDifferenceRow(above, row, below, slot, w.band.width);
  }
  return slot;
}

const int16_t* FirstPass(Walk& w, int32_t r) {
  if (!Inner(w, r)) return w.t.zeros;
  bool fresh;
  int16_t* slot = RingSlot(w.t.combB, r, fresh);
  if (fresh) {
    // For r = 10 these are rows 9, 10 and 11 in slots 1, 2 and 3 of combA, so no lookup overwrites
    // a row the kernel still needs.
    const int16_t* above = SecondDifferences(w, r - 1);
    const int16_t* row = SecondDifferences(w, r);
    const int16_t* below = SecondDifferences(w, r + 1);
    w.t.kernels->comb.alternatingSignRow(above, row, below, slot, w.band.width);
  }
  return slot;
}

void ZeroMapRow(const CombBand& b, int32_t r) {
  YcPixel* row = b.map + static_cast<size_t>(r) * b.mapStride;
  for (int32_t c = 0; c < b.width; ++c) row[c].y = 0;
}

}  // namespace

int32_t CountCombBand(const CombBand& band, ThreadScratch& scratch) {
  // Tags hold a row index but not its source, so rows left by an earlier count would pass for this
  // one's.
  ResetRing(scratch.raw);
  ResetRing(scratch.combA);
  ResetRing(scratch.combB);
  Walk w{band, scratch};
  int32_t count = 0;
  for (int32_t r = band.from; r < band.to; ++r) {
    YcPixel* mapRow = band.map ? band.map + static_cast<size_t>(r) * band.mapStride : nullptr;
    if (!Inner(w, r)) {
      // No kernel runs for an edge row, so its map luma is cleared here.
      if (mapRow) ZeroMapRow(band, r);
      continue;
    }
    if (band.filtered) {
      const int16_t* above = FirstPass(w, r - 1);
      const int16_t* row = FirstPass(w, r);
      const int16_t* below = FirstPass(w, r + 1);
      count += scratch.kernels->comb.countAlternatingRow(above, row, below, band.width,
                                                         band.combLevel, mapRow);
    } else {
      count += scratch.kernels->comb.countCombRow(SecondDifferences(w, r), band.width,
                                                  band.combLevel, mapRow);
    }
  }
  return count;
}

}  // namespace quorvel
