// SPDX-License-Identifier: BSD-2-Clause
#include "strength/block_flatness.h"

#include <cstring>

#include "strength/histogram_split.h"
#include "strength/strength_rows.h"

namespace quorvel {

namespace {

// Choosing 4 of 16 with repetition gives 19 * 18 * 17 * 16 / 24 = 3876, which is how many times
// the loops a <= b <= c <= d reach their body.
constexpr int kMultisets = 3876;  // multisets of 4 bins out of 16

float Variance(const int32_t counts[16]) {
  float variance;
  HistogramSplit(counts, &variance);
  return variance;
}

// The variances depend on nothing but the histograms: worked out once for
// the process, on first use (a function-local static, so thread-safe), and
// read-only from then on.

// ---- 2 x 2 ------------------------------------------------------------------

struct Variances2x2 {
  float byMultiset[kMultisets];
};

// An entry's place is its turn in the nested loops, so Prepare2x2 must walk a, b, c, d in the same
// order to read the right variance. The table is not deleted.
const Variances2x2& VariancesOf2x2() {
  static const Variances2x2* const variances = [] {
    auto* v = new Variances2x2;
    int index = 0;
    for (int a = 0; a < 16; ++a)
      for (int b = a; b < 16; ++b)
        for (int c = b; c < 16; ++c)
          for (int d = c; d < 16; ++d) {
            int32_t counts[16] = {};
            ++counts[a];
            ++counts[b];
            ++counts[c];
            ++counts[d];
            v->byMultiset[index++] = Variance(counts);
          }
    return v;
  }();
  return *variances;
}

// Sets the bit of each ordering of the four bins, since a key keeps the positions of the pixels
// while the variance does not depend on them. Repeated bins reach the same key several times,
// which the OR makes harmless.
void MarkFlat(FlatKeys2x2& keys, const int bins[4]) {
  static constexpr int kOrders[24][4] = {
      {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
      {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
      {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
      {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
  };
  uint8_t* bits = keys.bits;
  for (const auto& o : kOrders) {
    // Four bits a bin, the first in the lowest: bins 1, 2, 3, 4 in the first order give 0x4321 =
    // 17185, which is bit 1 of byte 2148.
    const int key = bins[o[0]] | bins[o[1]] << 4 | bins[o[2]] << 8 | bins[o[3]] << 12;
    bits[key >> 3] = static_cast<uint8_t>(bits[key >> 3] | (1u << (key & 7)));
  }
}

void Prepare2x2(FlatTables& tables, float flatLimit) {
  if (tables.keysReady && tables.keysLimit == flatLimit) return;
  const Variances2x2& variances = VariancesOf2x2();
  // MarkFlat can set bits but not clear them, so flags from an earlier limit would survive without
  // this.
  std::memset(tables.keys2x2.bits, 0, sizeof tables.keys2x2.bits);
  int index = 0;
  for (int a = 0; a < 16; ++a)
    for (int b = a; b < 16; ++b)
      for (int c = b; c < 16; ++c)
        for (int d = c; d < 16; ++d) {
          const int bins[4] = {a, b, c, d};
          // The comparison is strict: a variance equal to the limit is not flat.
          if (variances.byMultiset[index++] < flatLimit) MarkFlat(tables.keys2x2, bins);
        }
  DescribeFlatKeys2x2(tables.keys2x2);
  tables.keysLimit = flatLimit;
  tables.keysReady = true;
}

// ---- 4 x 4 and 8 x 8 ------------------------------------------------------

// Variances of the blocks of one bin and of two bins, by [n == 8].
struct RangeVariances {
  float oneBin[16];
  float twoBins[16][16][64];
};

// The braces zero the table, so the entries the loops skip (b <= a, or a count of 0 or beyond the
// block) have defined values. For 4 x 4, 8 samples in bin 3 and 8 in bin 5 give 0.5 * 0.5 * 2 * 2
// = 1.
RangeVariances* ComputeRangeVariances(int32_t n) {
  auto* v = new RangeVariances{};
  const int32_t samples = n * n;
  // Each histogram is made afresh: GCC 12 at -O2 was seen to drop the
  // store that cleared a reused one between calls.
  for (int a = 0; a < 16; ++a) {
    int32_t one[16] = {};
    one[a] = samples;
    // All samples in one bin give a variance of 0, so such blocks are flat under any limit above
    // 0.
    v->oneBin[a] = Variance(one);
    for (int b = a + 1; b < 16; ++b)
      for (int32_t low = 1; low < samples; ++low) {
        int32_t counts[16] = {};
        counts[a] = low;
        counts[b] = samples - low;
        v->twoBins[a][b][low] = Variance(counts);
      }
  }
  return v;
}

const RangeVariances& RangeVariancesOf(int32_t n) {
  static const RangeVariances* const of4 = ComputeRangeVariances(4);
  if (n == 4) return *of4;
  // Built on the first request for a size other than 4, so a process that uses 4 x 4 alone does
  // not pay for it.
  static const RangeVariances* const of8 = ComputeRangeVariances(8);
  return *of8;
}

void PrepareRanges(FlatTables& tables, int32_t n, float flatLimit) {
  const int i = n == 8 ? 1 : 0;
  if (tables.rangesReady[i] && tables.rangesLimit[i] == flatLimit) return;
  const RangeVariances& v = RangeVariancesOf(n);
  FlatRanges& r = tables.ranges[i];
  std::memset(&r, 0, sizeof r);
  for (int a = 0; a < 16; ++a) {
    r.oneBin[a] = v.oneBin[a] < flatLimit;
    for (int b = a + 1; b < 16; ++b)
      for (int32_t low = 1; low < n * n; ++low)
        r.twoBins[a][b][low] = v.twoBins[a][b][low] < flatLimit;
  }
  tables.rangesLimit[i] = flatLimit;
  tables.rangesReady[i] = true;
}

// Keeps the top 24 bits of the wrapped product, where the input bits are best mixed. Collisions
// cost time but not correctness, as BlockVariance compares the whole histogram.
uint32_t Hash(uint64_t low, uint64_t high) {
  const uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<uint32_t>(h >> 40);
}

}  // namespace

void DescribeFlatKeys2x2(FlatKeys2x2& keys) {
  // The narrowest span of bins among the keys that are not flat.
  int32_t narrowest = 16;
  keys.anyFlat = false;
  // The counter is wider than 16 bits so that it can reach 65536 and end the loop.
  for (int32_t key = 0; key < 65536; ++key) {
    const bool flat = FlatKey2x2(keys, static_cast<uint16_t>(key));
    keys.anyFlat = keys.anyFlat || flat;
    if (flat) continue;
    int32_t low = 15, high = 0;
    for (int k = 0; k < 4; ++k) {
      const int32_t bin = (key >> (4 * k)) & 15;
      low = bin < low ? bin : low;
      high = bin > high ? bin : high;
    }
    narrowest = high - low < narrowest ? high - low : narrowest;
  }
  // Any key whose bins span at most flatSpan is flat. If the closest non-flat key has bins 3 and
  // 5, its span is 2 and flatSpan is 1; a non-flat key of a single bin gives -1, and no non-flat
  // key at all gives 15.
  keys.flatSpan = static_cast<int8_t>(narrowest - 1);
}

void PrepareFlatBlocks(FlatTables& tables, int32_t n, float flatLimit) {
  if (n == 2)
    Prepare2x2(tables, flatLimit);
  else
    PrepareRanges(tables, n, flatLimit);
}

// Entries have no initial values of their own, so a new memo needs this before its first lookup. A
// changed flat limit does not, because variances are stored rather than flags.
void ClearFlatnessMemo(FlatnessMemo& memo) {
  for (FlatnessMemo::Entry& e : memo.entries) e.valid = false;
}

float BlockVariance(const int32_t counts[16], FlatnessMemo& memo) {
  uint64_t low = 0, high = 0;
  for (int i = 0; i < 8; ++i) {
    // One byte a bin makes the packed pair an exact copy of the histogram: 64 samples in bin 0
    // give low = 0x40. A count of 256 would be masked to 0 and match another histogram.
    low |= static_cast<uint64_t>(counts[i] & 0xFF) << (8 * i);
    high |= static_cast<uint64_t>(counts[i + 8] & 0xFF) << (8 * i);
  }
  // Each histogram has one possible entry, and a newcomer with the same index replaces what is
  // there.
  FlatnessMemo::Entry& e = memo.entries[Hash(low, high) % FlatnessMemo::kEntries];
  if (e.valid && e.low == low && e.high == high) return e.variance;
  e.variance = Variance(counts);
  e.low = low;
  e.high = high;
  e.valid = true;
  return e.variance;
}

}  // namespace quorvel
