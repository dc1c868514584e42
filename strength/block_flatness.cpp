#include "strength/block_flatness.h"

#include <cstring>

#include "strength/histogram_split.h"

namespace {

constexpr int kMultisets = 3876;  // multisets of 4 bins out of 16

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
          HistogramSplit(counts, &gVariance2x2[index++]);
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
  for (const auto& o : kOrders) {
    const int key = bins[o[0]] | bins[o[1]] << 4 | bins[o[2]] << 8 | bins[o[3]] << 12;
    gFlat2x2[key >> 3] = static_cast<uint8_t>(gFlat2x2[key >> 3] | (1u << (key & 7)));
  }
}

uint32_t HashCounts(const uint8_t counts[16]) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 16; ++i) h = (h ^ counts[i]) * 16777619u;
  return h ^ (h >> 15);
}

}  // namespace

uint8_t gFlat2x2[65536 / 8];

void PrepareFlatBlocks2x2(float flatLimit) {
  if (gFlat2x2Ready && gFlat2x2Limit == flatLimit) return;
  if (!gVariance2x2Ready) ComputeVariances2x2();
  std::memset(gFlat2x2, 0, sizeof gFlat2x2);
  int index = 0;
  for (int a = 0; a < 16; ++a)
    for (int b = a; b < 16; ++b)
      for (int c = b; c < 16; ++c)
        for (int d = c; d < 16; ++d) {
          const int bins[4] = {a, b, c, d};
          if (gVariance2x2[index++] < flatLimit) MarkFlat(bins);
        }
  gFlat2x2Limit = flatLimit;
  gFlat2x2Ready = true;
}

void ClearFlatnessMemo(FlatnessMemo& memo) {
  for (FlatnessMemo::Entry& e : memo.entries) e.valid = false;
}

float BlockVariance(const int32_t counts[16], FlatnessMemo& memo) {
  uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(counts[i]);
  FlatnessMemo::Entry& e = memo.entries[HashCounts(key) % FlatnessMemo::kEntries];
  if (e.valid && std::memcmp(e.counts, key, sizeof key) == 0) return e.variance;
  HistogramSplit(counts, &e.variance);
  std::memcpy(e.counts, key, sizeof key);
  e.valid = true;
  return e.variance;
}
