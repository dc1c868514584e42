// SPDX-License-Identifier: BSD-2-Clause
// The comb counters' row kernels over a lanes type `V` of 16-bit lanes
// (common/x86/lanes_*.h), instantiated once per instruction-set file. Each
// covers whole vectors and leaves the tail to the scalar kernel.
#pragma once

#include <cstdint>

#include "interlace/comb_rows.h"

namespace quorvel {

namespace qv_simd {

template <typename V>
void SecondDifferenceRowT(const int16_t* above, const int16_t* row, const int16_t* below,
                          int16_t* out, int32_t width) {
  int32_t c = 0;
  for (; c + V::kLanes <= width; c += V::kLanes) {
    const auto m = V::Load(row + c);
    // 2m - below - above in 16-bit lanes is the 32-bit value's low half.
    V::Store(out + c, V::Sub(V::Sub(V::Add(m, m), V::Load(below + c)), V::Load(above + c)));
  }
  SecondDifferenceRowScalar(above, row, below, out, c, width);
}

// "Stronger than the level" for 16-bit samples whose magnitude is taken in
// 32 bits: the magnitude, 0 .. 32768, fits an unsigned 16-bit lane.
template <typename V>
struct Strength {
  typename V::I level;   // the level held within 0 .. 65535
  typename V::I always;  // all ones when every magnitude beats the level
  explicit Strength(int32_t combLevel)
      : level(V::Set(static_cast<int16_t>(
            static_cast<uint16_t>(combLevel < 0 ? 0 : (combLevel > 65535 ? 65535 : combLevel))))),
        always(combLevel < 0 ? V::Ones() : V::Zero()) {}
  typename V::I Strong(typename V::I x) const {
    const auto weak = V::CmpEq(V::SubsU(V::AbsWrap(x), level), V::Zero());
    return V::Or(V::AndNot(weak, V::Ones()), always);
  }
};

template <typename V>
void StrongSecondDifferenceRowT(const int16_t* above, const int16_t* row, const int16_t* below,
                                int16_t* out, int32_t width, int32_t combLevel) {
  int32_t c = 0;
  if (combLevel >= 0 && combLevel <= 32767) {
    // Beyond the level on either side.
    const auto high = V::Set(static_cast<int16_t>(combLevel));
    const auto low = V::Set(static_cast<int16_t>(-combLevel));
    for (; c + V::kLanes <= width; c += V::kLanes) {
      const auto m = V::Load(row + c);
      const auto d = V::Sub(V::Sub(V::Add(m, m), V::Load(below + c)), V::Load(above + c));
      V::Store(out + c, V::And(d, V::Or(V::CmpGt(d, high), V::CmpGt(low, d))));
    }
  } else {
    const Strength<V> strength(combLevel);
    for (; c + V::kLanes <= width; c += V::kLanes) {
      const auto m = V::Load(row + c);
      const auto d = V::Sub(V::Sub(V::Add(m, m), V::Load(below + c)), V::Load(above + c));
      V::Store(out + c, V::And(d, strength.Strong(d)));
    }
  }
  StrongSecondDifferenceRowScalar(above, row, below, out, c, width, combLevel);
}

template <typename V>
inline bool AllZero(typename V::I v) {
  return !V::Any(V::AndNot(V::CmpEq(v, V::Zero()), V::Ones()));
}

// m where p and n are not 0 and have the sign bit m lacks (m is 0 only where
// the result is 0 anyway).
template <typename V>
inline typename V::I Alternating(typename V::I p, typename V::I m, typename V::I n) {
  const auto pSign = V::template Srai<15>(p), mSign = V::template Srai<15>(m);
  const auto alternates =
      V::AndNot(V::CmpEq(pSign, mSign), V::CmpEq(pSign, V::template Srai<15>(n)));
  const auto zeros = V::Or(V::CmpEq(p, V::Zero()), V::CmpEq(n, V::Zero()));
  return V::And(m, V::AndNot(zeros, alternates));
}

// Rows of strong differences are mostly 0 in a frame without combs: a
// vector of 0 in the middle row gives 0 at once.
template <typename V>
void AlternatingSignRowT(const int16_t* above, const int16_t* row, const int16_t* below,
                         int16_t* out, int32_t width) {
  int32_t c = 0;
  for (; c + V::kLanes <= width; c += V::kLanes) {
    const auto m = V::Load(row + c);
    V::Store(out + c,
             AllZero<V>(m) ? m : Alternating<V>(V::Load(above + c), m, V::Load(below + c)));
  }
  AlternatingSignRowScalar(above, row, below, out, c, width);
}

// The magnitude of a count is kept as 16 bits (-32768 stays -32768) and
// compared signed.
template <typename V>
struct CountLevel {
  typename V::I level;
  typename V::I always;
  explicit CountLevel(int32_t combLevel)
      : level(V::Set(static_cast<int16_t>(combLevel < -32768  ? -32768
                                          : combLevel > 32767 ? 32767
                                                              : combLevel))),
        always(combLevel < -32768 ? V::Ones() : V::Zero()) {}
};

template <typename V>
int32_t CountAlternatingRowT(const int16_t* above, const int16_t* row, const int16_t* below,
                             int32_t width, int32_t combLevel, YcPixel* map) {
  const CountLevel<V> level(combLevel);
  // With a negative level every sample counts; with none no vector is skipped.
  const bool skipZeros = !map && combLevel >= 0;
  int32_t count = 0;
  auto lanes = V::Zero();  // per-lane counts, flushed before they can overflow
  int32_t pending = 0;
  int32_t c = 0;
  for (; c + V::kLanes <= width; c += V::kLanes) {
    const auto mid = V::Load(row + c);
    if (skipZeros && AllZero<V>(mid)) continue;
    const auto m = V::AbsWrap(Alternating<V>(V::Load(above + c), mid, V::Load(below + c)));
    const auto counted = V::Or(V::CmpGt(m, level.level), level.always);
    lanes = V::Sub(lanes, counted);
    if (map) {
      int16_t values[V::kLanes];
      V::Store(values, V::And(m, counted));
      for (int i = 0; i < V::kLanes; ++i) map[c + i].y = values[i];
    }
    if (++pending == 16384) {
      count += V::Sum(lanes);
      lanes = V::Zero();
      pending = 0;
    }
  }
  count += V::Sum(lanes);
  return count + CountAlternatingRowScalar(above, row, below, c, width, combLevel, map);
}

template <typename V>
int32_t CountCombRowT(const int16_t* row, int32_t width, int32_t combLevel, YcPixel* map) {
  const CountLevel<V> level(combLevel);
  int32_t count = 0;
  auto lanes = V::Zero();  // per-lane counts, flushed before they can overflow
  int32_t pending = 0;
  int32_t c = 0;
  for (; c + V::kLanes <= width; c += V::kLanes) {
    const auto m = V::AbsWrap(V::Load(row + c));
    const auto counted = V::Or(V::CmpGt(m, level.level), level.always);
    lanes = V::Sub(lanes, counted);
    if (map) {
      int16_t values[V::kLanes];
      V::Store(values, V::And(m, counted));
      for (int i = 0; i < V::kLanes; ++i) map[c + i].y = values[i];
    }
    if (++pending == 16384) {
      count += V::Sum(lanes);
      lanes = V::Zero();
      pending = 0;
    }
  }
  count += V::Sum(lanes);
  return count + CountCombRowScalar(row, c, width, combLevel, map);
}

template <typename V>
void EvenFieldRowT(const int16_t* above, const int16_t* below, int16_t* out, int32_t width) {
  int32_t c = 0;
  for (; c + V::kLanes <= width; c += V::kLanes) {
    const auto a = V::Load(above + c), b = V::Load(below + c);
    // floor((a + b) / 2) without overflow, then one up where the sum is
    // odd and negative: the halving truncates toward zero.
    const auto x = V::Sub(V::Or(a, b), V::And(a, b));  // a ^ b
    const auto floor = V::Add(V::And(a, b), V::template Srai<1>(x));
    const auto oddNegative = V::And(V::template Srai<15>(floor), V::And(x, V::Set(1)));
    V::Store(out + c, V::Add(floor, oddNegative));
  }
  EvenFieldRowScalar(above, below, out, c, width);
}

// The table's comb row kernels for one instruction set.
template <typename V>
void FillCombRowKernelsT(CombKernels& table) {
  table.secondDifferenceRow = SecondDifferenceRowT<V>;
  table.strongSecondDifferenceRow = StrongSecondDifferenceRowT<V>;
  table.alternatingSignRow = AlternatingSignRowT<V>;
  table.countAlternatingRow = CountAlternatingRowT<V>;
  table.countCombRow = CountCombRowT<V>;
  table.evenFieldRow = EvenFieldRowT<V>;
}

}  // namespace qv_simd

}  // namespace quorvel
