// SPDX-License-Identifier: BSD-2-Clause
// The strength map's row kernels over a lanes type `V` of 16-bit lanes
// (common/x86/lanes_*.h), instantiated once per instruction-set file.
#pragma once

#include <cstdint>
#include <cstring>

#include "strength/strength_rows.h"

namespace quorvel {

namespace qv_simd {

template <typename V>
inline typename V::I Clamp(typename V::I y) {
  return V::Min(V::Max(y, V::Zero()), V::Set(4095));
}

template <typename V>
void StrengthRowT(const StrengthRowInput& in) {
  const int32_t w = in.width;
  if (w < V::kLanes + 2) {
    StrengthRowScalar(in, 0, w);
    return;
  }
  // Stores may alias anything the input points to: the kernel keeps its
  // own copy of the pointers.
  const int16_t* const above = in.above;
  const int16_t* const row = in.row;
  const int16_t* const below = in.below;
  const int16_t* const flat = in.flat;
  const uint8_t* const skin = in.skin;
  int16_t* const strength = in.strength;
  // The dark test on clamped luma against a threshold held within -1 .. 4095
  // is the test against any threshold.
  const auto t = V::Set(
      static_cast<int16_t>(in.threshold < -1 ? -1 : (in.threshold > 4095 ? 4095 : in.threshold)));
  const auto zero = V::Zero(), ones = V::Ones(), top = V::Set(4095), scale = V::Set(8190);
  // Lane i tests bit i of a vector's skin bits.
  int16_t laneBits[V::kLanes];
  for (int i = 0; i < V::kLanes; ++i) laneBits[i] = static_cast<int16_t>((1u << i) & 0xFFFF);
  const auto bitOfLane = V::Load(laneBits);
  // Columns 1 .. w - 2 a vector at a time, the last vector moved back to
  // end at w - 2 (the columns it repeats come out the same); the first and
  // last columns, not eroded along the row, by the scalar kernel.
  StrengthRowScalar(in, 0, 1);
  for (int32_t c = 1; c < w - 1; c += V::kLanes) {
    if (c + V::kLanes > w - 1) c = w - 1 - V::kLanes;
    // The window's largest luma: the mask survives only where it is dark.
    auto column = [&](int32_t at) {
      return V::Max(V::Max(V::Load(above + at), V::Load(row + at)), V::Load(below + at));
    };
    const auto brightest = V::Max(V::Max(column(c - 1), column(c)), column(c + 1));
    const auto dark = V::AndNot(V::CmpGt(V::Min(V::Max(brightest, zero), top), t), ones);
    const auto y = V::Min(V::Max(V::Load(row + c), zero), top);
    // ((4095 - y) x 4095) >> 11 as the high half of ((4095 - y) << 4) x 8190;
    // the dark mask's value is half of it. Inside the flatness map the dark
    // value stands where it is not 0, the flatness value elsewhere.
    const auto flatStrength = V::MulhiU(V::template Slli<4>(V::Sub(top, y)), scale);
    const auto darkStrength = V::template Srai<1>(flatStrength);
    const auto useDark = V::And(dark, V::CmpGt(darkStrength, zero));
    auto s = V::And(V::Load(flat + c),
                    V::Or(V::And(useDark, darkStrength), V::AndNot(useDark, flatStrength)));
    if (skin) {
      if constexpr (V::kLanes > 16) {
        // Up to 39 bits from byte c / 8, within 4 bytes beyond the row's.
        uint64_t word;
        std::memcpy(&word, skin + c / 8, 8);
        s = V::ZeroWhereBits(s, static_cast<uint32_t>(word >> (c % 8)));
      } else {
        uint32_t word;
        std::memcpy(&word, skin + c / 8, 4);
        const auto bits = V::Set(static_cast<int16_t>(word >> (c % 8)));
        s = V::AndNot(V::CmpEq(V::And(bits, bitOfLane), bitOfLane), s);
      }
    }
    V::Store(strength + c, s);
  }
  StrengthRowScalar(in, w - 1, w);
}

// The bin ranges of n x n blocks, n = 4 or 8, V::kLanes / n blocks at a
// time. `S` swaps neighbouring 16-bit lanes, dwords and qwords within each
// group of 2, 4 and 8 lanes, and stores the first dword of each group of n
// lanes as a block's range.
template <typename V, typename S, int n>
void BlockBinRangesT(const int16_t* const* rows, int32_t blocks, BlockBinRange* out) {
  constexpr int32_t kBlocks = V::kLanes / n;
  int32_t b = 0;
  for (; b + kBlocks <= blocks; b += kBlocks) {
    typename V::I bins[n];
    for (int k = 0; k < n; ++k) bins[k] = V::template Srai<8>(Clamp<V>(V::Load(rows[k] + b * n)));
    auto low = bins[0], high = bins[0];
    for (int k = 1; k < n; ++k) {
      low = V::Min(low, bins[k]);
      high = V::Max(high, bins[k]);
    }
    // Every lane of a group gets the group's least and greatest bin.
    auto spread = [](auto v, auto op) {
      v = op(v, S::Pairs(v));
      v = op(v, S::Dwords(v));
      if (n == 8) v = op(v, S::Qwords(v));
      return v;
    };
    low = spread(low, [](auto a, auto c) { return V::Min(a, c); });
    high = spread(high, [](auto a, auto c) { return V::Max(a, c); });
    auto lowCount = V::Zero(), highCount = V::Zero();
    for (int k = 0; k < n; ++k) {
      lowCount = V::Sub(lowCount, V::CmpEq(bins[k], low));
      highCount = V::Sub(highCount, V::CmpEq(bins[k], high));
    }
    const auto add = [](auto a, auto c) { return V::Add(a, c); };
    lowCount = spread(lowCount, add);
    highCount = spread(highCount, add);
    // Lane 0 of a group: low | high << 8, lane 1: the counts likewise.
    const auto bytes = V::Or(low, V::template Slli<8>(high));
    const auto counts = V::Or(lowCount, V::template Slli<8>(highCount));
    S::template Store<n>(S::Interleave(bytes, counts), out + b);
  }
  BlockBinRangesScalar(rows, n, b, blocks, out);
}

}  // namespace qv_simd

}  // namespace quorvel
