// Every dispatched row kernel at every instruction-set level this CPU has,
// against the scalar kernel of its family, sample for sample: random rows
// and rows at the extremes, every width from 1 to 33 and a few longer ones,
// every alignment, and the settings that change what a kernel does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "devhost/dev_host.h"
#include "common/cpu_features.h"
#include "common/derived_thresholds.h"
#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"
#include "tests/speed/row_fixtures.h"

using namespace quorvel;

namespace {

using qvspeed::Draw;
using qvspeed::Fill;
using qvspeed::GuardedRow;
using qvspeed::kAllFills;
using qvspeed::KernelWidths;
using qvspeed::Random;

constexpr int16_t kGuard16 = 0x5A5A;
constexpr YcPixel kGuardPixel = {0x5A5A, -0x2345, 0x3C3C};

std::string Where(int32_t width, int fill, int trial) {
  return "width " + std::to_string(width) + ", fill " + std::to_string(fill) + ", trial " +
         std::to_string(trial);
}

class KernelTest : public testing::TestWithParam<CpuLevel> {
 protected:
  void SetUp() override {
    if (DetectCpuLevel() < GetParam())
      GTEST_SKIP() << "this CPU lacks " << CpuLevelName(GetParam())
                   << "; its kernels are not tried";
    fast_ = KernelTableForLevel(GetParam());
    scalar_ = KernelTableForLevel(CpuLevel::kScalar);
  }

  KernelTable fast_{};
  KernelTable scalar_{};
};

std::string LevelName(const testing::TestParamInfo<CpuLevel>& info) {
  return CpuLevelName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelTest,
                         testing::Values(CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512),
                         LevelName);

// A test of a level must not compare the scalar kernels with themselves.
TEST_P(KernelTest, DispatchesNoScalarKernelWhereTheLevelHasItsOwn) {
  EXPECT_GE(fast_.level, CpuLevel::kSse2);
  for (int mode : {0, 1})
    for (int ring : {0, 1}) EXPECT_NE(fast_.smooth.smoothRow[mode][ring], scalar_.smooth.smoothRow[mode][ring]);
  EXPECT_NE(fast_.comb.secondDifferenceRow, scalar_.comb.secondDifferenceRow);
  EXPECT_NE(fast_.comb.strongSecondDifferenceRow, scalar_.comb.strongSecondDifferenceRow);
  EXPECT_NE(fast_.comb.alternatingSignRow, scalar_.comb.alternatingSignRow);
  EXPECT_NE(fast_.comb.countCombRow, scalar_.comb.countCombRow);
  EXPECT_NE(fast_.comb.countAlternatingRow, scalar_.comb.countAlternatingRow);
  EXPECT_NE(fast_.comb.evenFieldRow, scalar_.comb.evenFieldRow);
  EXPECT_NE(fast_.strength.flatRow2x2, scalar_.strength.flatRow2x2);
  EXPECT_NE(fast_.strength.blockBinRanges[0], scalar_.strength.blockBinRanges[0]);
  EXPECT_NE(fast_.strength.blockBinRanges[1], scalar_.strength.blockBinRanges[1]);
  EXPECT_NE(fast_.strength.strengthRow, scalar_.strength.strengthRow);
  EXPECT_NE(fast_.pixel.clampLumaRow, scalar_.pixel.clampLumaRow);
  EXPECT_NE(fast_.pixel.lumaOfRow, scalar_.pixel.lumaOfRow);
  EXPECT_NE(fast_.pixel.clampInPlaceRow, scalar_.pixel.clampInPlaceRow);
  EXPECT_NE(fast_.pixel.mergeLumaRow, scalar_.pixel.mergeLumaRow);
  EXPECT_NE(fast_.pixel.greyRow, scalar_.pixel.greyRow);
}

// ---- Pixel rows ------------------------------------------------------------

GuardedRow<YcPixel> PixelRow(Random& random, int32_t width, int32_t shift, Fill fill) {
  GuardedRow<YcPixel> row(width, shift, kGuardPixel);
  for (int32_t c = 0; c < width; ++c)
    row[c] = YcPixel{Draw(random, fill, -32768, 32767), Draw(random, fill, -32768, 32767),
                     Draw(random, fill, -32768, 32767)};
  return row;
}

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

        GuardedRow<int16_t> clampA(width, shift, kGuard16), clampB(width, shift, kGuard16);
        GuardedRow<double> doubleA(width, shift, -1.5), doubleB(width, shift, -1.5);
        GuardedRow<double> scaledA(width, shift, -1.5), scaledB(width, shift, -1.5);
        scalar_.pixel.clampLumaRow(lumaA.data(), clampA.data(), doubleA.data(), scaledA.data(), width);
        fast_.pixel.clampLumaRow(lumaA.data(), clampB.data(), doubleB.data(), scaledB.data(), width);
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

// ---- Comb counting ----------------------------------------------------------

// Levels of the comb counters: those of the sliders, and values only a
// stray slider value gives (negative, beyond any 16-bit magnitude).
constexpr int32_t kCombLevels[] = {0, 1, 15, 750, 1500, -1, -40000, 32766, 32767, 32768, 70000};

GuardedRow<int16_t> SampleRow(Random& random, int32_t width, int32_t shift, Fill fill, int32_t lo,
                              int32_t hi) {
  GuardedRow<int16_t> row(width, shift, kGuard16);
  for (int32_t c = 0; c < width; ++c) row[c] = Draw(random, fill, lo, hi);
  return row;
}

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

        scalar_.comb.strongSecondDifferenceRow(a.data(), m.data(), b.data(), outA.data(), width, level);
        fast_.comb.strongSecondDifferenceRow(a.data(), m.data(), b.data(), outB.data(), width, level);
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
        fast_.comb.alternatingSignRow(strong[0].data(), strong[1].data(), strong[2].data(), outB.data(),
                                 width);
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

// ---- Strength map -----------------------------------------------------------

// Luma rows of 2 x 2 or larger blocks: raw samples over the whole range, or
// a few bins (fill 5: one bin per stretch of columns, so that whole runs of
// blocks hold one bin; fill 6: two neighbouring bins).
GuardedRow<int16_t> BlockRow(Random& random, int32_t width, int32_t shift, int f) {
  if (f < 5) return SampleRow(random, width, shift, kAllFills[f], -32768, 32767);
  GuardedRow<int16_t> row(width, shift, kGuard16);
  const int32_t base = 256 * random.In(0, 15);
  for (int32_t c = 0; c < width; ++c) {
    const int32_t bin = f == 5 ? (c / 37) % 16 : (base >> 8) + random.In(0, 1) * (base < 3840);
    row[c] = static_cast<int16_t>(256 * bin + random.In(0, 255));
  }
  return row;
}

// Tables of flat keys: those the histogram split gives at several limits,
// and random ones, where blocks of one bin need not agree.
std::vector<FlatKeys2x2> FlatKeyTables() {
  std::vector<FlatKeys2x2> tables;
  const auto flat = std::make_unique<FlatTables>();
  for (float limit : {0.0f, 10.0f, 16.0f, 16.2f, 1e9f}) {
    PrepareFlatBlocks(*flat, 2, limit);
    tables.push_back(flat->keys2x2);
  }
  Random random(43);
  for (int t = 0; t < 3; ++t) {
    FlatKeys2x2 keys{};
    for (uint8_t& byte : keys.bits)
      byte = static_cast<uint8_t>(random.Next() & (t == 2 ? 0x11 : 0xFF));
    // One table with every block of one bin flat, one with none, one with
    // some.
    for (int a = 0; a < 16; ++a) {
      const int key = a * 0x1111;
      const bool flat = t == 0 || (t == 2 && a % 3 == 0);
      keys.bits[key >> 3] = static_cast<uint8_t>(flat ? keys.bits[key >> 3] | (1 << (key & 7))
                                                      : keys.bits[key >> 3] & ~(1 << (key & 7)));
    }
    DescribeFlatKeys2x2(keys);
    tables.push_back(keys);
  }
  return tables;
}

TEST_P(KernelTest, FlatRowsMatchTheScalarKernel) {
  Random random(41);
  const std::vector<FlatKeys2x2> tables = FlatKeyTables();
  // Tables where no block, blocks of bins near enough, and no span at all
  // are flat without a look-up.
  EXPECT_EQ(tables[0].anyFlat, false);
  EXPECT_GT(tables[1].flatSpan, 0);
  EXPECT_EQ(tables[tables.size() - 1].flatSpan, -1);
  for (size_t t = 0; t < tables.size(); ++t) {
    for (int32_t width : KernelWidths()) {
      for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE("table " + std::to_string(t) + ", " + Where(width, f, 0));
        // Luma before the clamp: the kernel clamps before it bins.
        const auto top = BlockRow(random, width, f, f);
        const auto bottom = f < 5 ? SampleRow(random, width, f, kAllFills[(f + 2) % 5], -100, 4200)
                                  : BlockRow(random, width, f, f);
        GuardedRow<int16_t> outA(width, f, kGuard16), outB(width, f, kGuard16);
        scalar_.strength.flatRow2x2(top.data(), bottom.data(), width, tables[t], outA.data());
        fast_.strength.flatRow2x2(top.data(), bottom.data(), width, tables[t], outB.data());
        EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
        EXPECT_TRUE(outB.GuardsIntact());
      }
    }
  }
}

TEST_P(KernelTest, BlockBinRangesMatchTheScalarKernel) {
  Random random(47);
  for (int32_t n : {4, 8}) {
    for (int32_t width : KernelWidths()) {
      for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE("n " + std::to_string(n) + ", " + Where(width, f, 0));
        std::vector<GuardedRow<int16_t>> rows;
        const int16_t* pointers[8];
        for (int32_t k = 0; k < n; ++k) {
          rows.push_back(BlockRow(random, width, k % 3, f));
          pointers[k] = rows.back().data();
        }
        const int32_t blocks = width / n;
        const BlockBinRange guard{0xA5, 0x5A, 0x33, 0xCC};
        auto same = [](const BlockBinRange& a, const BlockBinRange& b) {
          return a.low == b.low && a.high == b.high && a.lowCount == b.lowCount &&
                 a.highCount == b.highCount;
        };
        std::vector<BlockBinRange> a(blocks + 4, guard), b(blocks + 4, guard);
        scalar_.strength.blockBinRanges[n == 8](pointers, blocks, a.data());
        fast_.strength.blockBinRanges[n == 8](pointers, blocks, b.data());
        for (int32_t i = 0; i < blocks + 4; ++i) {
          EXPECT_TRUE(same(a[i], b[i])) << "block " << i;
          if (i >= blocks) {
            EXPECT_TRUE(same(b[i], guard)) << "beyond the blocks, " << i;
          }
        }
      }
    }
  }
}

// Thresholds the frame histogram selects (0 .. 2304), and others a kernel
// must still get right: below 0, at and beyond the top of the clamp.
constexpr int32_t kThresholds[] = {0, 153, 1228, 2304, -1, -40, 4094, 4095, 4096, 70000};

TEST_P(KernelTest, StrengthRowsMatchTheScalarKernel) {
  Random random(53);
  for (int32_t threshold : kThresholds) {
    for (int32_t width : KernelWidths()) {
      for (int f = 0; f < 6; ++f) {
        for (bool skin : {false, true}) {
          for (bool vertical : {false, true}) {
            SCOPED_TRACE("threshold " + std::to_string(threshold) + ", " +
                         Where(width, f, skin * 2 + vertical));
            const int32_t shift = (f + skin) % 4;
            // Raw luma: over the whole range, or about the threshold, mostly
            // dark (fill 5) so that the erosion keeps some of the mask.
            auto lumaRow = [&] {
              if (f < 5) return SampleRow(random, width, shift, kAllFills[f], -32768, 32767);
              GuardedRow<int16_t> row(width, shift, kGuard16);
              const int32_t t = threshold < 0 ? 0 : (threshold > 5000 ? 5000 : threshold);
              for (int32_t c = 0; c < width; ++c)
                row[c] = static_cast<int16_t>(random.In(0, 7) ? t - random.In(0, 3) : t + 1);
              return row;
            };
            const auto above = lumaRow(), luma = lumaRow(), below = lumaRow();
            GuardedRow<int16_t> flat(width, shift, kGuard16);
            for (int32_t c = 0; c < width; ++c)
              flat[c] = random.In(0, 3) ? int16_t{-1} : int16_t{0};
            // Skin bits of every kind, with the 4 bytes a kernel may read
            // beyond them.
            std::vector<uint8_t> skinBits((width + 7) / 8 + 4);
            for (uint8_t& byte : skinBits)
              byte = static_cast<uint8_t>(f == 1 ? 0 : f == 2 ? 0xFF : random.In(0, 255));
            GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
            StrengthRowInput in{vertical ? above.data() : luma.data(),
                                luma.data(),
                                vertical ? below.data() : luma.data(),
                                flat.data(),
                                skin ? skinBits.data() : nullptr,
                                outA.data(),
                                width,
                                threshold};
            scalar_.strength.strengthRow(in);
            in.strength = outB.data();
            fast_.strength.strengthRow(in);
            EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
            EXPECT_TRUE(outB.GuardsIntact());
          }
        }
      }
    }
  }
}

TEST_P(KernelTest, SkinBoundsAreExclusiveInEveryKernel) {
  // Each bound, on it and one inside it, with the other samples inside.
  struct Probe {
    int16_t y, cb, cr;
  };
  const Probe probes[] = {{1400, 0, 0},    {1401, 0, 0},    {3000, 0, 0},   {2999, 0, 0},
                          {2000, -680, 0}, {2000, -679, 0}, {2000, 280, 0}, {2000, 279, 0},
                          {2000, 0, -50},  {2000, 0, -49},  {2000, 0, 600}, {2000, 0, 599}};
  const int32_t width = 37;
  std::vector<YcPixel> pixels(width);
  for (int32_t c = 0; c < width; ++c)
    pixels[c] = YcPixel{probes[c % 12].y, probes[c % 12].cb, probes[c % 12].cr};
  std::vector<int16_t> luma(width);
  std::vector<uint8_t> bitsA((width + 7) / 8 + 4), bitsB(bitsA.size());
  scalar_.pixel.lumaOfRow(pixels.data(), luma.data(), width, nullptr, bitsA.data());
  fast_.pixel.lumaOfRow(pixels.data(), luma.data(), width, nullptr, bitsB.data());
  EXPECT_EQ(bitsA, bitsB);
  for (int32_t c = 0; c < width; ++c)
    EXPECT_EQ((bitsB[c / 8] >> (c % 8)) & 1, c % 2) << "probe " << c % 12;
  // No pixel is dark: every one in the flatness map has a strength, but
  // those of skin tone.
  std::vector<int16_t> ones(width, -1), a(width), b(width);
  StrengthRowInput in{luma.data(),  luma.data(), luma.data(), ones.data(),
                      bitsB.data(), a.data(),    width,       0};
  scalar_.strength.strengthRow(in);
  in.strength = b.data();
  fast_.strength.strengthRow(in);
  EXPECT_EQ(a, b);
  for (int32_t c = 0; c < width; ++c) EXPECT_EQ(b[c] == 0, c % 2 == 1) << "probe " << c % 12;
}

// ---- Smoothing ----------------------------------------------------------------

// The coefficient of each mode at the sliders' ends, the default, and at 1,
// whose single-precision value sits just below the decimal one.
std::vector<float> Coefficients(bool blurMode2) {
  std::vector<float> coefficients;
  for (int32_t threshold : {0, 1, 37, 50, 100}) {
    int32_t track[kTrackCount] = {threshold, 0, 50, 50, 50, 50};
    int32_t check[kCheckCount] = {1, blurMode2 ? 1 : 0, 1, 0, 1, 1, 0};
    coefficients.push_back(DeriveThresholds(track, check).blurCoefficient);
  }
  return coefficients;
}

TEST_P(KernelTest, SmoothRowsMatchTheScalarKernels) {
  Random random(67);
  for (int mode2 : {0, 1}) {
    for (int ring5 : {0, 1}) {
      for (float coefficient : Coefficients(mode2)) {
        for (int32_t width : KernelWidths()) {
          for (int f = 0; f < 5; ++f) {
            SCOPED_TRACE("mode2 " + std::to_string(mode2) + ", 5x5 " + std::to_string(ring5) +
                         ", coefficient " + std::to_string(coefficient) + ", " +
                         Where(width, f, 0));
            const int32_t shift = f;
            std::vector<GuardedRow<int16_t>> rows;
            std::vector<GuardedRow<double>> rowsAsDouble, rowsTimesR;
            for (int i = 0; i < 5; ++i) {
              // Flat rows around one value, so that most terms are close.
              rows.push_back(f == 4 && i > 0
                                 ? rows[0]
                                 : SampleRow(random, width, shift, kAllFills[f], 0, 4095));
              rowsAsDouble.emplace_back(width, shift, 0.0);
              rowsTimesR.emplace_back(width, shift, 0.0);
              scalar_.pixel.clampLumaRow(rows[i].data(), rows[i].data(), rowsAsDouble[i].data(),
                                   rowsTimesR[i].data(), width);
            }
            // Strengths of every kind: none, low, high, beyond 4096.
            GuardedRow<int16_t> strength(width, shift, kGuard16);
            for (int32_t c = 0; c < width; ++c) {
              const int kind = random.In(0, 5);
              strength[c] = static_cast<int16_t>(kind == 0   ? random.In(-100, 0)
                                                 : kind == 1 ? random.In(1, 8)
                                                 : kind == 2 ? random.In(4090, 8188)
                                                             : random.In(1, 4095));
            }
            GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
            SmoothRowInput in{};
            for (int i = 0; i < 5; ++i) {
              in.rows[i] = rows[i].data();
              in.rowsAsDouble[i] = rowsAsDouble[i].data();
              in.rowsTimesR[i] = rowsTimesR[i].data();
            }
            in.strength = strength.data();
            in.width = width;
            in.coefficient = coefficient;
            in.luma = outA.data();
            scalar_.smooth.smoothRow[mode2][ring5](in);
            in.luma = outB.data();
            fast_.smooth.smoothRow[mode2][ring5](in);
            EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
            EXPECT_TRUE(outB.GuardsIntact());
          }
        }
      }
    }
  }
}

// Flat areas as a cartoon has them: runs of one luma across all five rows,
// some long enough to fill whole steps of the widest kernels, broken by
// edges, by single odd pixels and by rows of their own; the weighted kernels
// take their flat steps' sums from the luma alone.
TEST_P(KernelTest, SmoothRowsMatchTheScalarKernelsInFlatAreas) {
  Random random(71);
  std::vector<float> coefficients = Coefficients(true);
  coefficients.insert(coefficients.end(), {0.0625f, 0.5f, 1.0f, 3.0f});
  for (int ring5 : {0, 1}) {
    for (float coefficient : coefficients) {
      for (int32_t width : {24, 27, 40, 64, 100, 257, 1000}) {
        for (int trial = 0; trial < 4; ++trial) {
          SCOPED_TRACE("5x5 " + std::to_string(ring5) + ", coefficient " +
                       std::to_string(coefficient) + ", " + Where(width, 0, trial));
          const int32_t shift = trial;
          GuardedRow<int16_t> base(width, shift, 0);
          for (int32_t c = 0; c < width;) {
            // After trial 0 the first run fills two steps of 24 at least.
            const int32_t run = std::min<int32_t>(
                width - c, c == 0 && trial > 0 ? 52 : random.In(1, trial == 0 ? 8 : 90));
            const auto luma = static_cast<int16_t>(random.In(0, 3) == 0 ? random.In(0, 4095)
                                                                        : 1000 + random.In(0, 2));
            for (int32_t i = 0; i < run; ++i) base[c + i] = luma;
            c += run;
          }
          std::vector<GuardedRow<int16_t>> rows;
          std::vector<GuardedRow<double>> rowsAsDouble, rowsTimesR;
          for (int i = 0; i < 5; ++i) {
            rows.push_back(base);
            if (trial == 3 && i == 4)  // a row of its own below
              for (int32_t c = 0; c < width; ++c) rows[i][c] = static_cast<int16_t>(c % 4096);
            if (random.In(0, 1))  // an odd pixel
              rows[i][random.In(0, width - 1)] = static_cast<int16_t>(random.In(-50, 4200));
            rowsAsDouble.emplace_back(width, shift, 0.0);
            rowsTimesR.emplace_back(width, shift, 0.0);
            scalar_.pixel.clampLumaRow(rows[i].data(), rows[i].data(), rowsAsDouble[i].data(),
                                 rowsTimesR[i].data(), width);
          }
          GuardedRow<int16_t> strength(width, shift, kGuard16);
          for (int32_t c = 0; c < width; ++c)
            strength[c] =
                static_cast<int16_t>(random.In(0, 7) == 0 ? random.In(-5, 0) : random.In(1, 8188));
          GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
          SmoothRowInput in{};
          for (int i = 0; i < 5; ++i) {
            in.rows[i] = rows[i].data();
            in.rowsAsDouble[i] = rowsAsDouble[i].data();
            in.rowsTimesR[i] = rowsTimesR[i].data();
          }
          in.strength = strength.data();
          in.width = width;
          in.coefficient = coefficient;
          in.luma = outA.data();
          scalar_.smooth.smoothRow[1][ring5](in);
          in.luma = outB.data();
          fast_.smooth.smoothRow[1][ring5](in);
          EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
          EXPECT_TRUE(outB.GuardsIntact());
        }
      }
    }
  }
}

}  // namespace
