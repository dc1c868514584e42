// SPDX-License-Identifier: BSD-2-Clause
// The pixel rows against the scalar kernels at every instruction-set level this
// CPU has: random rows and rows at the extremes, every width from 1 to 33 and a
// few longer ones, every alignment, and the settings that change what a kernel
// does.
#include "tests/kernels/kernel_test.h"

namespace qvkernels {
namespace {

// ---- Pixel rows ------------------------------------------------------------

// Pixels about the skin test's bounds, each sample within a few of either
// bound of its range, or in the middle of it.
GuardedRow<YcPixel> SkinRow(Random& random, int32_t width, int32_t shift) {
  auto about = [&](int32_t lo, int32_t hi) {
    const int32_t kind = random.In(0, 2);
    return static_cast<int16_t>((kind == 0   ? lo
                                 : kind == 1 ? hi
                                             : (lo + hi) / 2) +
                                random.In(-2, 2));
  };
  GuardedRow<YcPixel> row(width, shift, kGuardPixel);
  for (int32_t c = 0; c < width; ++c)
    row[c] = YcPixel{about(1400, 3000), about(-680, 280), about(-50, 600)};
  return row;
}

TEST_P(KernelTest, PixelRowsMatchTheScalarKernels) {
  Random random(11);
  for (int32_t width : KernelWidths()) {
    for (int f = 0; f < 6; ++f) {
      for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(Where(width, f, trial));
        const int32_t shift = trial;
        const GuardedRow<YcPixel> in =
            f < 5 ? PixelRow(random, width, shift, kAllFills[f]) : SkinRow(random, width, shift);

        GuardedRow<int16_t> lumaA(width, shift, kGuard16), lumaB(width, shift, kGuard16);
        const int32_t skinBytes = (width + 7) / 8;
        GuardedRow<uint8_t> skinA(skinBytes, shift, 0xA5), skinB(skinBytes, shift, 0xA5);
        int32_t histA[16] = {}, histB[16] = {};
        scalar_.pixel.lumaOfRow(in.data(), lumaA.data(), width, histA, skinA.data());
        fast_.pixel.lumaOfRow(in.data(), lumaB.data(), width, histB, skinB.data());
        EXPECT_EQ(std::memcmp(lumaA.data(), lumaB.data(), width * sizeof(int16_t)), 0);
        EXPECT_EQ(std::memcmp(histA, histB, sizeof histA), 0);
        EXPECT_EQ(std::memcmp(skinA.data(), skinB.data(), skinBytes), 0);
        EXPECT_TRUE(lumaB.GuardsIntact() && skinB.GuardsIntact());
        // Bits beyond the width are 0.
        if (width % 8) {
          EXPECT_EQ(skinB[skinBytes - 1] >> (width % 8), 0);
        }
        fast_.pixel.lumaOfRow(in.data(), lumaB.data(), width, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(lumaA.data(), lumaB.data(), width * sizeof(int16_t)), 0);

        // The same pixels as rows of one sample: the histogram and the skin
        // bits of the pixel row, at this level and the scalar one.
        GuardedRow<int16_t> cb(width, shift, kGuard16), cr(width, shift, kGuard16);
        for (int32_t c = 0; c < width; ++c) cb[c] = in[c].cb, cr[c] = in[c].cr;
        for (const KernelTable* table : {&scalar_, &fast_}) {
          int32_t hist[16] = {};
          GuardedRow<uint8_t> skin(skinBytes, shift, 0xA5);
          table->pixel.histogramRow(lumaA.data(), width, hist);
          table->pixel.skinRow(lumaA.data(), cb.data(), cr.data(), width, skin.data());
          EXPECT_EQ(std::memcmp(hist, histA, sizeof hist), 0) << (table == &fast_ ? "fast" : "");
          EXPECT_EQ(std::memcmp(skin.data(), skinA.data(), skinBytes), 0)
              << (table == &fast_ ? "fast" : "");
          EXPECT_TRUE(skin.GuardsIntact());
        }

        GuardedRow<int16_t> clampA(width, shift, kGuard16), clampB(width, shift, kGuard16);
        GuardedRow<double> doubleA(width, shift, -1.5), doubleB(width, shift, -1.5);
        GuardedRow<double> scaledA(width, shift, -1.5), scaledB(width, shift, -1.5);
        scalar_.pixel.clampLumaRow(lumaA.data(), clampA.data(), doubleA.data(), scaledA.data(),
                                   width);
        fast_.pixel.clampLumaRow(lumaA.data(), clampB.data(), doubleB.data(), scaledB.data(),
                                 width);
        EXPECT_EQ(std::memcmp(clampA.data(), clampB.data(), width * sizeof(int16_t)), 0);
        EXPECT_EQ(std::memcmp(doubleA.data(), doubleB.data(), width * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(scaledA.data(), scaledB.data(), width * sizeof(double)), 0);
        EXPECT_TRUE(clampB.GuardsIntact() && doubleB.GuardsIntact() && scaledB.GuardsIntact());
        fast_.pixel.clampLumaRow(lumaA.data(), clampB.data(), nullptr, nullptr, width);
        EXPECT_EQ(std::memcmp(clampA.data(), clampB.data(), width * sizeof(int16_t)), 0);

        // The new luma into other pixels, into the same pixels, and as grey.
        const GuardedRow<YcPixel> other = PixelRow(random, width, shift, Fill::kRandom);
        GuardedRow<YcPixel> outA = other, outB = other;
        scalar_.pixel.mergeLumaRow(clampA.data(), in.data(), outA.data(), width);
        fast_.pixel.mergeLumaRow(clampA.data(), in.data(), outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(YcPixel)), 0);
        EXPECT_TRUE(outB.GuardsIntact());
        GuardedRow<YcPixel> sameA = in, sameB = in;
        scalar_.pixel.mergeLumaRow(clampA.data(), sameA.data(), sameA.data(), width);
        fast_.pixel.mergeLumaRow(clampA.data(), sameB.data(), sameB.data(), width);
        EXPECT_EQ(std::memcmp(sameA.data(), sameB.data(), width * sizeof(YcPixel)), 0);
        scalar_.pixel.greyRow(lumaA.data(), outA.data(), width);
        fast_.pixel.greyRow(lumaA.data(), outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(YcPixel)), 0);
        EXPECT_TRUE(outB.GuardsIntact());

        GuardedRow<YcPixel> fixA = in, fixB = in;
        scalar_.pixel.clampInPlaceRow(fixA.data(), lumaA.data(), width);
        fast_.pixel.clampInPlaceRow(fixB.data(), lumaA.data(), width);
        EXPECT_EQ(std::memcmp(fixA.data(), fixB.data(), width * sizeof(YcPixel)), 0);
        EXPECT_TRUE(fixB.GuardsIntact());
      }
    }
  }
}

}  // namespace
}  // namespace qvkernels
