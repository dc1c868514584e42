// The strength map's row kernels over a lanes type `V` of 16-bit lanes
// (host/x86/lanes_*.h), instantiated once per instruction-set file.
#pragma once

#include <cstdint>

#include "strength/strength_rows.h"

namespace qv_simd {

template <typename V>
void DarkMaskRowT(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out) {
  // Thresholds come from the frame histogram (0 .. 2304); any other is left
  // to the scalar kernel.
  if (width < V::kLanes + 2 || threshold < -32768 || threshold > 32767) {
    DarkMaskRowScalar(luma, width, threshold, out, 0, width);
    return;
  }
  const auto t = V::Set(static_cast<int16_t>(threshold));
  // Columns 1 .. width - 2 keep the mask only between two mask pixels.
  DarkMaskRowScalar(luma, width, threshold, out, 0, 1);
  int32_t c = 1;
  for (; c + V::kLanes <= width - 1; c += V::kLanes) {
    const auto bright =
        V::Or(V::CmpGt(V::Load(luma + c), t),
              V::Or(V::CmpGt(V::Load(luma + c - 1), t), V::CmpGt(V::Load(luma + c + 1), t)));
    V::Store(out + c, V::AndNot(bright, V::Ones()));
  }
  DarkMaskRowScalar(luma, width, threshold, out, c, width);
}

template <typename V>
void StrengthRowT(const StrengthRowInput& in) {
  const auto zero = V::Zero();
  int32_t c = 0;
  for (; c + V::kLanes <= in.width; c += V::kLanes) {
    const auto y = V::Load(in.luma + c);
    const auto dark =
        V::And(V::Load(in.darkAbove + c), V::And(V::Load(in.dark + c), V::Load(in.darkBelow + c)));
    const auto flat = V::Load(in.flat + c);
    // ((4095 - y) x k) >> 12 as the high half of ((4095 - y) << 4) x k.
    const auto headroom = V::template Slli<4>(V::Sub(V::Set(4095), y));
    const auto darkStrength = V::And(V::MulhiU(headroom, V::Set(4095)), dark);
    const auto flatStrength = V::And(V::MulhiU(headroom, V::Set(8190)), flat);
    const auto noDark = V::CmpEq(darkStrength, zero);
    auto s = V::Or(V::And(noDark, flatStrength),
                   V::AndNot(noDark, V::AndNot(V::CmpEq(flatStrength, zero), darkStrength)));
    if (in.cb) {
      const auto cb = V::Load(in.cb + c), cr = V::Load(in.cr + c);
      const auto skin = V::And(V::And(V::And(V::CmpGt(y, V::Set(1400)), V::CmpGt(V::Set(3000), y)),
                                      V::And(V::CmpGt(cr, V::Set(-50)), V::CmpGt(V::Set(600), cr))),
                               V::And(V::CmpGt(cb, V::Set(-680)), V::CmpGt(V::Set(280), cb)));
      s = V::AndNot(skin, s);
    }
    V::Store(in.strength + c, s);
  }
  StrengthRowScalar(in, c);
}

}  // namespace qv_simd
