// SPDX-License-Identifier: BSD-2-Clause
// The comb counters' rows against the scalar kernels at every instruction-set
// level this CPU has: random rows and rows at the extremes, every width from 1
// to 33 and a few longer ones, every alignment, and the settings that change
// what a kernel does.
#include "tests/kernels/kernel_test.h"

namespace qvkernels {
namespace {

// ---- Comb counting ----------------------------------------------------------

// Levels of the comb counters: those of the sliders, and values only a
// stray slider value gives (negative, beyond any 16-bit magnitude).
constexpr int32_t kCombLevels[] = {0, 1, 15, 750, 1500, -1, -40000, 32766, 32767, 32768, 70000};

// Values around the level itself, and of either sign, so that the strict
// comparisons and the sign tests meet their edges.
GuardedRow<int16_t> CombRow(Random& random, int32_t width, int32_t shift, int f, int32_t level) {
  if (f < 5) return SampleRow(random, width, shift, kAllFills[f], -32768, 32767);
  GuardedRow<int16_t> row(width, shift, kGuard16);
  const int32_t magnitude = level < 0 ? 0 : (level > 32767 ? 32767 : level);
  for (int32_t c = 0; c < width; ++c) {
    const int32_t v = magnitude + random.In(-1, 1);
    const int32_t signed_v = random.In(0, 2) == 0 ? 0 : (random.In(0, 1) ? v : -v);
    row[c] =
        static_cast<int16_t>(signed_v < -32768 ? -32768 : (signed_v > 32767 ? 32767 : signed_v));
  }
  return row;
}

TEST_P(KernelTest, CombRowsMatchTheScalarKernels) {
  Random random(23);
  for (int32_t level : kCombLevels) {
    for (int32_t width : KernelWidths()) {
      for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("comb level " + std::to_string(level) + ", " + Where(width, f, 0));
        const int32_t shift = f % 3;
        const auto a = CombRow(random, width, shift, f, level);
        const auto m = CombRow(random, width, shift, f, level);
        const auto b = CombRow(random, width, shift, f, level);

        GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
        scalar_.comb.secondDifferenceRow(a.data(), m.data(), b.data(), outA.data(), width);
        fast_.comb.secondDifferenceRow(a.data(), m.data(), b.data(), outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
        EXPECT_TRUE(outB.GuardsIntact());

        scalar_.comb.strongSecondDifferenceRow(a.data(), m.data(), b.data(), outA.data(), width,
                                               level);
        fast_.comb.strongSecondDifferenceRow(a.data(), m.data(), b.data(), outB.data(), width,
                                             level);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
        EXPECT_TRUE(outB.GuardsIntact());

        // The rows as they come (of either sign, often 0 in fill 5), and as
        // the strong differences leave them.
        scalar_.comb.alternatingSignRow(a.data(), m.data(), b.data(), outA.data(), width);
        fast_.comb.alternatingSignRow(a.data(), m.data(), b.data(), outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
        EXPECT_TRUE(outB.GuardsIntact());
        // Rows of strong differences: of the rows above and below each.
        GuardedRow<int16_t> strong[3] = {a, m, b};
        for (auto& row : strong)
          scalar_.comb.strongSecondDifferenceRow(a.data(), row.data(), b.data(), row.data(), width,
                                                 level);
        scalar_.comb.alternatingSignRow(strong[0].data(), strong[1].data(), strong[2].data(),
                                        outA.data(), width);
        fast_.comb.alternatingSignRow(strong[0].data(), strong[1].data(), strong[2].data(),
                                      outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);

        GuardedRow<YcPixel> mapA = PixelRow(random, width, shift, Fill::kRandom), mapB = mapA;
        EXPECT_EQ(scalar_.comb.countCombRow(m.data(), width, level, mapA.data()),
                  fast_.comb.countCombRow(m.data(), width, level, mapB.data()));
        EXPECT_EQ(std::memcmp(mapA.data(), mapB.data(), width * sizeof(YcPixel)), 0);
        EXPECT_TRUE(mapB.GuardsIntact());
        EXPECT_EQ(scalar_.comb.countCombRow(m.data(), width, level, nullptr),
                  fast_.comb.countCombRow(m.data(), width, level, nullptr));

        // The count of the second pass, on rows as they come and on rows of
        // strong differences (mostly 0 at high levels), with and without
        // the comb map.
        auto expectSameCounts = [&](const int16_t* up, const int16_t* mid, const int16_t* down) {
          GuardedRow<YcPixel> passA = PixelRow(random, width, shift, Fill::kRandom), passB = passA;
          EXPECT_EQ(scalar_.comb.countAlternatingRow(up, mid, down, width, level, passA.data()),
                    fast_.comb.countAlternatingRow(up, mid, down, width, level, passB.data()));
          EXPECT_EQ(std::memcmp(passA.data(), passB.data(), width * sizeof(YcPixel)), 0);
          EXPECT_TRUE(passB.GuardsIntact());
          EXPECT_EQ(scalar_.comb.countAlternatingRow(up, mid, down, width, level, nullptr),
                    fast_.comb.countAlternatingRow(up, mid, down, width, level, nullptr));
        };
        expectSameCounts(a.data(), m.data(), b.data());
        expectSameCounts(strong[0].data(), strong[1].data(), strong[2].data());

        scalar_.comb.evenFieldRow(a.data(), b.data(), outA.data(), width);
        fast_.comb.evenFieldRow(a.data(), b.data(), outB.data(), width);
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
        EXPECT_TRUE(outB.GuardsIntact());
      }
    }
  }
}

}  // namespace
}  // namespace qvkernels
