#include "strength/block_flatness.h"

#include <cstring>

#include "strength/histogram_split.h"
#include "strength/strength_rows.h"

FlatKeys2x2 gFlatKeys2x2;
FlatRanges gFlatRanges[2];

namespace {

constexpr int kMultisets = 3876;  // multisets of 4 bins out of 16

float Variance(const int32_t counts[16]) {
  float variance;
  HistogramSplit(counts, &variance);
  return variance;
}

// ---- 2 x 2 ------------------------------------------------------------------

float gVariance2x2[kMultisets];
bool gVariance2x2Ready = false;
bool gFlat2x2Ready = false;
float gFlat2x2Limit = 0.0f;

void ComputeVariances2x2() {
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
          gVariance2x2[index++] = Variance(counts);
        }
  gVariance2x2Ready = true;
}

void MarkFlat(const int bins[4]) {
  static constexpr int kOrders[24][4] = {
      {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
      {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
      {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
      {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
  };
  uint8_t* bits = gFlatKeys2x2.bits;
  for (const auto& o : kOrders) {
    const int key = bins[o[0]] | bins[o[1]] << 4 | bins[o[2]] << 8 | bins[o[3]] << 12;
    bits[key >> 3] = static_cast<uint8_t>(bits[key >> 3] | (1u << (key & 7)));
  }
}

void Prepare2x2(float flatLimit) {
  if (gFlat2x2Ready && gFlat2x2Limit == flatLimit) return;
  if (!gVariance2x2Ready) ComputeVariances2x2();
  std::memset(gFlatKeys2x2.bits, 0, sizeof gFlatKeys2x2.bits);
  int index = 0;
  for (int a = 0; a < 16; ++a)
    for (int b = a; b < 16; ++b)
      for (int c = b; c < 16; ++c)
        for (int d = c; d < 16; ++d) {
          const int bins[4] = {a, b, c, d};
          if (gVariance2x2[index++] < flatLimit) MarkFlat(bins);
        }
  DescribeFlatKeys2x2(gFlatKeys2x2);
  gFlat2x2Limit = flatLimit;
  gFlat2x2Ready = true;
}

// ---- 4 x 4 and 8 x 8 ------------------------------------------------------

// Variances of the blocks of one bin and of two bins, by [n == 8].
struct RangeVariances {
  float oneBin[16];
  float twoBins[16][16][64];
  bool ready = false;
};
RangeVariances gRangeVariances[2];
bool gRangesReady[2] = {false, false};
float gRangesLimit[2] = {0.0f, 0.0f};

void ComputeRangeVariances(int32_t n, RangeVariances& v) {
  const int32_t samples = n * n;
  for (int a = 0; a < 16; ++a) {
    int32_t counts[16] = {};
    counts[a] = samples;
    v.oneBin[a] = Variance(counts);
    for (int b = a + 1; b < 16; ++b)
      for (int32_t low = 1; low < samples; ++low) {
        counts[a] = low;
        counts[b] = samples - low;
        v.twoBins[a][b][low] = Variance(counts);
        counts[b] = 0;
      }
  }
  v.ready = true;
}

void PrepareRanges(int32_t n, float flatLimit) {
  const int i = n == 8 ? 1 : 0;
  if (gRangesReady[i] && gRangesLimit[i] == flatLimit) return;
  RangeVariances& v = gRangeVariances[i];
  if (!v.ready) ComputeRangeVariances(n, v);
  FlatRanges& r = gFlatRanges[i];
  std::memset(&r, 0, sizeof r);
  for (int a = 0; a < 16; ++a) {
    r.oneBin[a] = v.oneBin[a] < flatLimit;
    for (int b = a + 1; b < 16; ++b)
      for (int32_t low = 1; low < n * n; ++low)
        r.twoBins[a][b][low] = v.twoBins[a][b][low] < flatLimit;
  }
  gRangesLimit[i] = flatLimit;
  gRangesReady[i] = true;
}

uint32_t Hash(uint64_t low, uint64_t high) {
  const uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<uint32_t>(h >> 40);
}

}  // namespace

void DescribeFlatKeys2x2(FlatKeys2x2& keys) {
  // The narrowest span of bins among the keys that are not flat.
  int32_t narrowest = 16;
  keys.anyFlat = false;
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
  keys.flatSpan = static_cast<int8_t>(narrowest - 1);
}

void PrepareFlatBlocks(int32_t n, float flatLimit) {
  if (n == 2)
    Prepare2x2(flatLimit);
  else
    PrepareRanges(n, flatLimit);
}

void ClearFlatnessMemo(FlatnessMemo& memo) {
  for (FlatnessMemo::Entry& e : memo.entries) e.valid = false;
}

float BlockVariance(const int32_t counts[16], FlatnessMemo& memo) {
  uint64_t low = 0, high = 0;
  for (int i = 0; i < 8; ++i) {
    low |= static_cast<uint64_t>(counts[i] & 0xFF) << (8 * i);
    high |= static_cast<uint64_t>(counts[i + 8] & 0xFF) << (8 * i);
  }
  FlatnessMemo::Entry& e = memo.entries[Hash(low, high) % FlatnessMemo::kEntries];
  if (e.valid && e.low == low && e.high == high) return e.variance;
  e.variance = Variance(counts);
  e.low = low;
  e.high = high;
  e.valid = true;
  return e.variance;
}
