// SPDX-License-Identifier: BSD-2-Clause
// The strength map's rows against the scalar kernels at every instruction-set
// level this CPU has: random rows and rows at the extremes, every width from 1
// to 33 and a few longer ones, every alignment, and the settings that change
// what a kernel does.
#include "tests/kernels/kernel_test.h"

namespace qvkernels {
namespace {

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

}  // namespace
}  // namespace qvkernels
