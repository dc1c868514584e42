// SPDX-License-Identifier: BSD-2-Clause
// The smoothing rules across the pixels of a row, written once over a
// vector traits type `V` that each instruction-set file defines in its own
// anonymous namespace: every instantiation then stays inside that file, built
// with that file's flags.
//
// The columns 2 .. width - 3 have the plain offsets -2 .. +2. The kernels
// cover them in whole vectors, the last one moved back to end at width - 3,
// or, where the traits have masked loads and stores (V::kMasked), with a
// masked last step; the border columns go through the scalar rule's
// gathered terms (weighted mode, in vectors of V::Border) or the scalar rule.
#pragma once

#include <cstdint>
#include <cstring>

#include "smoothing/pixel_rules.h"
#include "smoothing/smooth_rows.h"

namespace quorvel {

namespace qv_simd {

// The ring terms in reading order: which of the five rows (the pixel's, up1,
// down1, up2, down2) and which column offset.
struct Term {
  int row;
  int offset;
};
inline constexpr Term kTerms[24] = {
    {0, -1}, {0, 1},  {1, 0},  {1, -1}, {1, 1},  {2, 0}, {2, -1}, {2, 1},
    {0, -2}, {0, 2},  {1, -2}, {1, 2},  {2, -2}, {2, 2}, {3, 0},  {3, -1},
    {3, 1},  {3, -2}, {3, 2},  {4, 0},  {4, -1}, {4, 1}, {4, -2}, {4, 2},
};

// Weighted mode over kGroups vectors of pixels, the groups interleaved so
// that their chains of dependent roundings overlap. `Terms` supplies, for
// group g, the pixel's luma M, M x R and strength S, and each ring term's
// luma L and L x R (R = kWeightScale). Mirrors the scalar rule operation for
// operation, with these exact rewrites:
// - d x R is |M x R - L x R|: both products and their difference are exact
//   (36 bits at most);
// - a weight sum whose terms are single-precision values is rounded to single
//   precision after each addition; in double and then rounded, or directly in
//   single precision, the result is the same (53 >= 2 x 24 + 2);
// - from term 8 on, the sums of the 5x5 ring are kept doubled: a half weight
//   is half the rounded full weight, and doubling commutes with rounding;
// - a single-precision weight times a luma (24 + 12 bits) is exact, so adding
//   it to a sum is one rounding, which a fused multiply-add gives as well;
//   and 1 - x, a + b are fused multiply-adds by 1 where that spreads the work
//   over more of the CPU's units (V::AddOnMul, V::OneMinus);
// - with kPowerOfTwo the coefficient is a power of two, which every weight
//   and every sum then carries as an exact factor: it is applied once, to the
//   two sums at the end.
//
// With kFlat every ring term's luma is the pixel's own (Terms::kFlat): every
// difference is 0, so every weight is the one of a zero difference, made once
// by the same operations.
//
// Always inlined into its step: out of line, the sums went back through
// memory and, since those stores might alias the row input, every term
// loaded its row's pointer again (the AVX2 and SSE2 5x5 rows ran 1.2x slower).
template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups, typename Terms>
[[gnu::always_inline]] inline void WeightedSums(const Terms& src, double coefficient,
                                                typename V::D v[kGroups],
                                                typename V::D wsum[kGroups]) {
  using D = typename V::D;
  using F = typename V::F;
  constexpr int G = kGroups;
  constexpr bool kFlat = Terms::kFlat;
  const D coef = V::Set(coefficient);
  D mr[G];
  for (int g = 0; g < G; ++g) mr[g] = src.MR(g);
  const D zero = V::Set(0.0);
  const D t0 = V::OneMinus(V::Abs(V::Sub(zero, zero)));
  const D flatWeight = kPowerOfTwo ? V::Mul(t0, t0) : V::Mul(V::Mul(t0, t0), coef);
  auto weight = [&](int i, int g) {
    if constexpr (kFlat) {
      (void)i, (void)g;
      return flatWeight;
    } else {
      const D t = V::OneMinus(V::Abs(V::Sub(mr[g], src.LR(i, g))));
      return kPowerOfTwo ? V::Mul(t, t) : V::Mul(V::Mul(t, t), coef);
    }
  };
  D w[G];
  F wsumF[G], wF[G];
  for (int g = 0; g < G; ++g) {
    w[g] = weight(0, g);
    v[g] = V::ToFloat(V::Mul(w[g], src.L(0, g)));
    wsum[g] = w[g];
  }
#pragma GCC unroll 8
  for (int i = 1; i < 6; ++i)
    for (int g = 0; g < G; ++g) {
      w[g] = weight(i, g);
      v[g] = V::ToFloat(V::Add(v[g], V::Mul(w[g], src.L(i, g))));
      wsum[g] = V::AddOnMul(wsum[g], w[g]);
    }
  for (int g = 0; g < G; ++g) {
    w[g] = weight(6, g);
    v[g] = V::ToFloat(V::Add(v[g], V::Mul(w[g], src.L(6, g))));
    wsumF[g] = V::ToSingle(V::AddOnMul(wsum[g], w[g]));
  }
  for (int g = 0; g < G; ++g) {
    wF[g] = V::ToSingle(weight(7, g));
    v[g] = V::MulAddExact(V::ToDouble(wF[g]), src.L(7, g), v[g]);
  }
  if (k5x5) {
    D u[G];  // 2 x the weighted sum
    F z[G];  // 2 x the weight sum
    for (int g = 0; g < G; ++g) {
      wsumF[g] = V::AddF(wsumF[g], wF[g]);
      u[g] = V::Add(v[g], v[g]);
      z[g] = V::AddF(wsumF[g], wsumF[g]);
    }
#pragma GCC unroll 16
    for (int i = 8; i < 23; ++i)
      for (int g = 0; g < G; ++g) {
        wF[g] = V::ToSingle(weight(i, g));
        u[g] = V::MulAddExact(V::ToDouble(wF[g]), src.L(i, g), u[g]);
        z[g] = V::AddF(z[g], wF[g]);
      }
    const D half = V::Set(0.5);
    for (int g = 0; g < G; ++g) {
      wF[g] = V::ToSingle(weight(23, g));
      const D wd = V::ToDouble(wF[g]);
      u[g] = V::MulAddExact(wd, src.L(23, g), u[g]);
      // The last weight sum is not rounded.
      wsum[g] = V::Mul(V::Add(V::ToDouble(z[g]), wd), half);
      v[g] = V::Mul(u[g], half);
    }
  } else {
    for (int g = 0; g < G; ++g) wsum[g] = V::Add(V::ToDouble(wsumF[g]), V::ToDouble(wF[g]));
  }
  if (kPowerOfTwo) {
    for (int g = 0; g < G; ++g) {
      v[g] = V::Mul(v[g], coef);
      wsum[g] = V::Mul(wsum[g], coef);
    }
  }
}

// The pixel's weight 4095 / S joins the sums: the new luma before truncation.
template <typename V>
inline typename V::D WeightedQuotient(typename V::D v, typename V::D wsum, typename V::D m,
                                      typename V::D s) {
  const typename V::D k = V::Div(V::Set(4095.0), s);
  return V::Div(V::Add(v, V::Mul(m, k)), V::Add(wsum, k));
}

template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups, typename Terms>
[[gnu::always_inline]] inline void WeightedQuotients(const Terms& src, double coefficient,
                                                     typename V::D q[kGroups]) {
  typename V::D v[kGroups], wsum[kGroups];
  WeightedSums<V, k5x5, kPowerOfTwo, kGroups>(src, coefficient, v, wsum);
  for (int g = 0; g < kGroups; ++g) q[g] = WeightedQuotient<V>(v[g], wsum[g], src.M(g), src.S(g));
}

// The terms of pixels c .. c + kGroups x kLanes - 1 of a row, away from its
// borders: contiguous loads at the plain offsets.
template <typename V>
struct RowTerms {
  static constexpr bool kFlat = false;
  const SmoothRowInput& in;
  int32_t c;
  int32_t At(int i, int g) const { return c + g * V::kLanes + kTerms[i].offset; }
  typename V::D L(int i, int g) const { return V::Load(in.rowsAsDouble[kTerms[i].row] + At(i, g)); }
  typename V::D LR(int i, int g) const { return V::Load(in.rowsTimesR[kTerms[i].row] + At(i, g)); }
  typename V::D M(int g) const { return V::Load(in.rowsAsDouble[0] + c + g * V::kLanes); }
  typename V::D MR(int g) const { return V::Load(in.rowsTimesR[0] + c + g * V::kLanes); }
  typename V::D S(int g) const { return V::LoadStrength(in.strength + c + g * V::kLanes); }
};

// A flat area: every ring term of a pixel equal to its own luma M. Each
// pixel's neighbours then share its luma, so a whole flat step has one M,
// and its sums follow from M alone: worked out once for a run of flat steps
// of the same M (the same operations on the same values, in one vector of
// equal lanes), only the pixel's own weight joins them per pixel.
template <typename V>
struct FlatTerms {
  static constexpr bool kFlat = true;
  typename V::D m, mr;
  typename V::D L(int, int) const { return m; }
  typename V::D M(int) const { return m; }
  typename V::D MR(int) const { return mr; }
};

// Kept in memory, not in registers across the row's steps, where the
// weighted steps need every register.
template <typename V>
struct FlatSums {
  int32_t m = -1;  // none yet: clamped luma is never negative
  alignas(64) double v[V::kLanes] = {}, wsum[V::kLanes] = {};
};

// Whether the traits can tell a flat step (V::FlatStep(in, c, lanes, terms):
// the first `terms` ring terms of the pixels c .. c + lanes - 1 all equal to
// their own luma).
template <typename V>
concept HasFlatSteps = requires(const SmoothRowInput& in) {
  V::FlatStep(in, 0, 0, 8);
};

// A flat step's quotients, each handed to `store` with its group. Out of
// line, so that the registers of the weighted steps around it stay theirs.
template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups, typename Terms, typename Store>
[[gnu::noinline]] void FlatLanes(const Terms terms, const SmoothRowInput& in, int32_t c,
                                 FlatSums<V>& flat, Store store) {
  const int32_t m = in.rows[0][c];
  if (m != flat.m) {
    const FlatTerms<V> one{V::Set(in.rowsAsDouble[0][c]), V::Set(in.rowsTimesR[0][c])};
    typename V::D v, wsum;
    WeightedSums<V, k5x5, kPowerOfTwo, 1>(one, in.coefficient, &v, &wsum);
    V::Store(flat.v, v);
    V::Store(flat.wsum, wsum);
    flat.m = m;
  }
  const typename V::D v = V::Load(flat.v), wsum = V::Load(flat.wsum);
  for (int g = 0; g < kGroups; ++g) store(WeightedQuotient<V>(v, wsum, terms.M(g), terms.S(g)), g);
}

template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups>
inline void WeightedLanes(const SmoothRowInput& in, int32_t c, FlatSums<V>& flat) {
  bool any = false;
  for (int g = 0; g < kGroups; ++g)
    any = any || V::AnyPositive(V::LoadStrength(in.strength + c + g * V::kLanes));
  if (!any) {
    for (int g = 0; g < kGroups; ++g)
      V::CopyLuma(in.rows[0] + c + g * V::kLanes, in.luma + c + g * V::kLanes);
    return;
  }
  auto store = [&in, c](typename V::D q, int g) {
    V::StoreLuma(q, in.strength + c + g * V::kLanes, in.rows[0] + c + g * V::kLanes,
                 in.luma + c + g * V::kLanes);
  };
  if constexpr (HasFlatSteps<V>) {
    if (V::FlatStep(in, c, kGroups * V::kLanes, k5x5 ? 24 : 8)) {
      FlatLanes<V, k5x5, kPowerOfTwo, kGroups>(RowTerms<V>{in, c}, in, c, flat, store);
      return;
    }
  } else {
    (void)flat;
  }
  typename V::D q[kGroups];
  WeightedQuotients<V, k5x5, kPowerOfTwo, kGroups>(RowTerms<V>{in, c}, in.coefficient, q);
  for (int g = 0; g < kGroups; ++g) store(q[g], g);
}

// The same terms for a last step of fewer pixels: lanes beyond them are
// neither read nor written (they load as zeros, and what they compute is
// dropped at the store).
template <typename V, int kGroups>
struct MaskedRowTerms {
  static constexpr bool kFlat = false;
  const SmoothRowInput& in;
  int32_t c;
  typename V::Mask mask[kGroups];
  int32_t At(int i, int g) const { return c + g * V::kLanes + kTerms[i].offset; }
  typename V::D L(int i, int g) const {
    return V::LoadMasked(in.rowsAsDouble[kTerms[i].row] + At(i, g), mask[g]);
  }
  typename V::D LR(int i, int g) const {
    return V::LoadMasked(in.rowsTimesR[kTerms[i].row] + At(i, g), mask[g]);
  }
  typename V::D M(int g) const {
    return V::LoadMasked(in.rowsAsDouble[0] + c + g * V::kLanes, mask[g]);
  }
  typename V::D MR(int g) const {
    return V::LoadMasked(in.rowsTimesR[0] + c + g * V::kLanes, mask[g]);
  }
  typename V::D S(int g) const {
    return V::LoadStrengthMasked(in.strength + c + g * V::kLanes, mask[g]);
  }
};

// Pixels c .. c + count - 1, fewer than a whole step.
template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups>
inline void WeightedMaskedLanes(const SmoothRowInput& in, int32_t c, int32_t count,
                                FlatSums<V>& flat) {
  MaskedRowTerms<V, kGroups> terms{in, c, {}};
  bool any = false;
  for (int g = 0; g < kGroups; ++g) {
    const int32_t lanes = count - g * V::kLanes;
    terms.mask[g] = V::FirstLanes(lanes < 0 ? 0 : (lanes > V::kLanes ? V::kLanes : lanes));
    any = any || V::AnyPositive(terms.S(g));
  }
  if (!any) {
    for (int g = 0; g < kGroups; ++g)
      V::CopyLumaMasked(in.rows[0] + c + g * V::kLanes, in.luma + c + g * V::kLanes, terms.mask[g]);
    return;
  }
  auto store = [&in, c, &terms](typename V::D q, int g) {
    V::StoreLumaMasked(q, in.strength + c + g * V::kLanes, in.rows[0] + c + g * V::kLanes,
                       in.luma + c + g * V::kLanes, terms.mask[g]);
  };
  if constexpr (HasFlatSteps<V>) {
    if (V::FlatStep(in, c, count, k5x5 ? 24 : 8)) {
      FlatLanes<V, k5x5, kPowerOfTwo, kGroups>(terms, in, c, flat, store);
      return;
    }
  } else {
    (void)flat;
  }
  typename V::D q[kGroups];
  WeightedQuotients<V, k5x5, kPowerOfTwo, kGroups>(terms, in.coefficient, q);
  for (int g = 0; g < kGroups; ++g) store(q[g], g);
}

// The four border columns, gathered by the scalar code (GatherBorderTerms).
template <typename V>
struct GatheredTerms {
  static constexpr bool kFlat = false;
  const BorderTerms& b;
  typename V::D L(int i, int g) const { return V::Load(&b.l[i][g * V::kLanes]); }
  typename V::D LR(int i, int g) const { return V::Load(&b.lr[i][g * V::kLanes]); }
  typename V::D M(int g) const { return V::Load(&b.m[g * V::kLanes]); }
  typename V::D MR(int g) const { return V::Load(&b.mr[g * V::kLanes]); }
  typename V::D S(int g) const { return V::Load(&b.s[g * V::kLanes]); }
};

template <typename V, bool k5x5, bool kPowerOfTwo>
void WeightedBorders(const SmoothRowInput& in) {
  constexpr int G = kBorderLanes / V::kLanes;
  BorderTerms b;
  GatherBorderTerms(in, b);
  typename V::D q[G];
  WeightedQuotients<V, k5x5, kPowerOfTwo, G>(GatheredTerms<V>{b}, in.coefficient, q);
  double out[kBorderLanes];
  for (int g = 0; g < G; ++g) V::Store(&out[g * V::kLanes], q[g]);
  for (int j = 0; j < kBorderLanes; ++j) {
    const int32_t c = b.columns[j];
    in.luma[c] =
        in.strength[c] > 0 ? static_cast<int16_t>(TruncateQuotient(out[j])) : in.rows[0][c];
  }
}

// The vectors a step of the weighted rows: V::kGroups, or for the 3x3
// ring alone V::kGroups3x3 where the traits give it.
template <typename V, bool k5x5>
constexpr int WeightedGroups() {
  if constexpr (!k5x5 && requires { V::kGroups3x3; })
    return V::kGroups3x3;
  else
    return V::kGroups;
}

// Whether the traits' flat test covers two steps of kStep pixels at once
// (V::kFlatLanes, the most it covers): a flat area then goes two steps at a
// time, its test and its call made once for both.
template <typename V, int32_t kStep>
constexpr bool FlatSpans() {
  if constexpr (HasFlatSteps<V> && requires { V::kFlatLanes; })
    return 2 * kStep <= V::kFlatLanes;
  else
    return false;
}

// Two steps from c at once where both are flat (their pixels of no strength
// keep their luma at the store, as in any step); false, with nothing
// written, otherwise. Most noisy spans fail at the first term.
template <typename V, bool k5x5, bool kPowerOfTwo, int kGroups>
inline bool WeightedFlatSpan(const SmoothRowInput& in, int32_t c, FlatSums<V>& flat) {
  constexpr int kSpan = 2 * kGroups;
  if (!V::FlatStep(in, c, kSpan * V::kLanes, k5x5 ? 24 : 8)) return false;
  auto store = [&in, c](typename V::D q, int g) {
    V::StoreLuma(q, in.strength + c + g * V::kLanes, in.rows[0] + c + g * V::kLanes,
                 in.luma + c + g * V::kLanes);
  };
  FlatLanes<V, k5x5, kPowerOfTwo, kSpan>(RowTerms<V>{in, c}, in, c, flat, store);
  return true;
}

template <typename V, bool k5x5, bool kPowerOfTwo>
void WeightedRowBody(const SmoothRowInput& in) {
  constexpr int kGroups = WeightedGroups<V, k5x5>();
  constexpr int32_t kStep = kGroups * V::kLanes;
  // The plain columns 2 .. width - 3 in whole steps, then either a masked
  // step or the last step moved back to end at width - 3 (its pixels come
  // out the same a second time).
  const int32_t last = in.width - 2;
  FlatSums<V> flat;
  int32_t c = 2;
  for (; c + kStep <= last; c += kStep) {
    if constexpr (FlatSpans<V, kStep>()) {
      if (c + 2 * kStep <= last && WeightedFlatSpan<V, k5x5, kPowerOfTwo, kGroups>(in, c, flat)) {
        c += kStep;
        continue;
      }
    }
    WeightedLanes<V, k5x5, kPowerOfTwo, kGroups>(in, c, flat);
  }
  if (c < last) {
    if constexpr (V::kMasked)
      WeightedMaskedLanes<V, k5x5, kPowerOfTwo, kGroups>(in, c, last - c, flat);
    else
      WeightedLanes<V, k5x5, kPowerOfTwo, kGroups>(in, last - kStep, flat);
  }
  WeightedBorders<typename V::Border, k5x5, kPowerOfTwo>(in);
}

// A positive power of two well inside the normal range, so that scaling by
// it never leaves the normal numbers.
template <typename V>
bool PowerOfTwo(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint32_t exponent = bits >> 23;  // with the sign bit, which must be 0
  return (bits & 0x7FFFFF) == 0 && exponent >= 127 - 60 && exponent <= 127 + 60;
}

template <typename V, bool k5x5>
void WeightedRow(const SmoothRowInput& in,
                 void (*scalar)(const SmoothRowInput&, int32_t, int32_t)) {
  // Masked steps cover any width; the borders need four columns.
  constexpr int32_t kStep = V::kMasked ? 0 : V::kGroups * V::kLanes;
  if (in.width < 4 || in.width - 4 < kStep) {
    scalar(in, 0, in.width);
  } else if (PowerOfTwo<V>(in.coefficient)) {
    WeightedRowBody<V, k5x5, true>(in);
  } else {
    WeightedRowBody<V, k5x5, false>(in);
  }
}

// Threshold-average mode over V::kLanes16 pixels from column c. The test,
// the sum and the count are exact in 16-bit lanes (the sum of accepted terms
// is at most 65,512, the count in halves at most 32); the limit and the final
// blend are the scalar rule's double operations, a few lanes at a time.
template <typename V>
struct WholeLanes {
  typename V::I Load(const int16_t* p) const { return V::LoadI(p); }
  void Store(int16_t* p, typename V::I v) const { V::StoreI(p, v); }
};

// Only the first lanes of a vector, for a masked last step.
template <typename V>
struct FirstLanesOnly {
  typename V::Mask16 mask;
  typename V::I Load(const int16_t* p) const { return V::LoadIMasked(p, mask); }
  void Store(int16_t* p, typename V::I v) const { V::StoreIMasked(p, v, mask); }
};

template <typename V, bool k5x5, typename Lanes = WholeLanes<V>>
inline void ThresholdLanes(const SmoothRowInput& in, int32_t c, const Lanes& lanes = Lanes{}) {
  using I = typename V::I;
  const I s = lanes.Load(in.strength + c);
  const I m = lanes.Load(in.rows[0] + c);
  if (!V::AnyPositiveI(s)) {
    lanes.Store(in.luma + c, m);
    return;
  }
  const I limit = V::DifferenceLimits(s, in.coefficient);
  I sum = V::ZeroI();
  I count3 = V::ZeroI();  // accepted terms of the 3x3 ring
  I count5 = V::ZeroI();  // and of the 5x5 ring, each worth a half
  for (int i = 0; i < 8; ++i) {
    const I l = lanes.Load(in.rows[kTerms[i].row] + c + kTerms[i].offset);
    const I accepted = V::CmpGtI(limit, V::AbsI(V::SubI(m, l)));
    sum = V::AddI(sum, V::AndI(accepted, l));
    count3 = V::SubI(count3, accepted);
  }
  if (k5x5) {
    for (int i = 8; i < 24; ++i) {
      const I l = lanes.Load(in.rows[kTerms[i].row] + c + kTerms[i].offset);
      const I accepted = V::CmpGtI(limit, V::AbsI(V::SubI(m, l)));
      sum = V::AddI(sum, V::AndI(accepted, V::HalveI(l)));
      count5 = V::SubI(count5, accepted);
    }
  }
  const I halves = V::AddI(V::AddI(count3, count3), count5);
  lanes.Store(in.luma + c, V::ThresholdResult(s, m, sum, halves));
}

template <typename V, bool k5x5>
void ThresholdRow(const SmoothRowInput& in,
                  void (*scalar)(const SmoothRowInput&, int32_t, int32_t)) {
  constexpr int32_t kStep = V::kLanes16;
  const int32_t last = in.width - 2;
  if (last - 2 < (V::kMasked ? 1 : kStep)) {
    scalar(in, 0, in.width);
    return;
  }
  scalar(in, 0, 2);
  // The last step masked, or moved back to end at width - 3: its pixels
  // then come out the same a second time.
  int32_t c = 2;
  for (; c + kStep <= last; c += kStep) ThresholdLanes<V, k5x5>(in, c);
  if (c < last) {
    if constexpr (V::kMasked)
      ThresholdLanes<V, k5x5>(in, c, FirstLanesOnly<V>{V::FirstLanes16(last - c)});
    else
      ThresholdLanes<V, k5x5>(in, last - kStep);
  }
  scalar(in, last, in.width);
}

// The scalar kernel for the columns a row's vectors leave. A template on V
// like everything here, so that each instruction set's file keeps its own.
template <typename V, bool kMode2, bool k5x5>
void ScalarPartT(const SmoothRowInput& in, int32_t from, int32_t to) {
  SmoothRowRangeScalar(in, kMode2, k5x5, from, to);
}

template <typename V, bool k5x5>
void WeightedRowT(const SmoothRowInput& in) {
  WeightedRow<V, k5x5>(in, ScalarPartT<V, true, k5x5>);
}

template <typename V, bool k5x5>
void ThresholdRowT(const SmoothRowInput& in) {
  ThresholdRow<V, k5x5>(in, ScalarPartT<V, false, k5x5>);
}

// The table's smoothing row kernels for one instruction set.
template <typename V>
void FillSmoothRowKernelsT(SmoothKernels& table) {
  table.smoothRow[0][0] = ThresholdRowT<V, false>;
  table.smoothRow[0][1] = ThresholdRowT<V, true>;
  table.smoothRow[1][0] = WeightedRowT<V, false>;
  table.smoothRow[1][1] = WeightedRowT<V, true>;
}

}  // namespace qv_simd

}  // namespace quorvel
