#include "strength/strength_rows.h"

namespace {

inline int32_t Bin(int16_t y) {
  return (y < 0 ? 0 : (y > 4095 ? 4095 : y)) >> 8;
}

void DarkMaskRow(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out) {
  DarkMaskRowScalar(luma, width, threshold, out, 0, width);
}
void BlockBins2x2(const int16_t* top, const int16_t* bottom, int32_t blocks, uint16_t* keys) {
  BlockBins2x2Scalar(top, bottom, 0, blocks, keys);
}
void StrengthRow(const StrengthRowInput& in) {
  StrengthRowScalar(in, 0);
}

}  // namespace

void DarkMaskRowScalar(const int16_t* luma, int32_t width, int32_t threshold, int16_t* out,
                       int32_t from, int32_t to) {
  // Along the row, a mask pixel survives only between two mask pixels; the
  // first and last columns are never eroded, nor is a row of fewer than 3.
  auto dark = [&](int32_t c) { return luma[c] <= threshold; };
  for (int32_t c = from; c < to; ++c) {
    bool keep = dark(c);
    if (width >= 3 && c > 0 && c < width - 1) keep = keep && dark(c - 1) && dark(c + 1);
    out[c] = keep ? int16_t{-1} : int16_t{0};
  }
}

void BlockBins2x2Scalar(const int16_t* top, const int16_t* bottom, int32_t from, int32_t blocks,
                        uint16_t* keys) {
  for (int32_t b = from; b < blocks; ++b) {
    keys[b] = static_cast<uint16_t>(Bin(top[2 * b]) | Bin(top[2 * b + 1]) << 4 |
                                    Bin(bottom[2 * b]) << 8 | Bin(bottom[2 * b + 1]) << 12);
  }
}

void StrengthRowScalar(const StrengthRowInput& in, int32_t from) {
  for (int32_t c = from; c < in.width; ++c) {
    const int32_t y = in.luma[c];
    const bool dark = in.darkAbove[c] && in.dark[c] && in.darkBelow[c];
    // Both maps fall linearly with brightness; the flatness map at twice the
    // scale of the dark mask.
    const int32_t darkStrength = dark ? ((4095 - y) * 4095) >> 12 : 0;
    const int32_t flatStrength = in.flat[c] ? ((4095 - y) * 4095) >> 11 : 0;
    int32_t s = darkStrength == 0 ? flatStrength : (flatStrength == 0 ? 0 : darkStrength);
    if (in.cb && y > 1400 && y < 3000 && in.cr[c] > -50 && in.cr[c] < 600 && in.cb[c] > -680 &&
        in.cb[c] < 280)
      s = 0;
    in.strength[c] = static_cast<int16_t>(s);
  }
}

void FillStrengthRowKernelsScalar(KernelTable& table) {
  table.darkMaskRow = DarkMaskRow;
  table.blockBins2x2 = BlockBins2x2;
  table.strengthRow = StrengthRow;
}
