// SPDX-License-Identifier: BSD-2-Clause
// The fast path in the 32-bit Windows build, run under Wine: every
// instruction-set level this CPU has against the scalar kernels, and whole
// frames against the reference stages at one and several threads (up to
// 15: every band a task any thread may take). The 32-bit
// Windows stack is only 4-byte aligned; a kernel whose wide spills were not
// realigned faults here. No test framework: a line per check, and exit
// status 1 on the first mismatch.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/cpu_features.h"
#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"

using namespace quorvel;

namespace {

uint32_t gSeed = 12345;
int32_t Next(int32_t lo, int32_t hi) {
  gSeed ^= gSeed << 13;
  gSeed ^= gSeed >> 17;
  gSeed ^= gSeed << 5;
  return lo + static_cast<int32_t>(gSeed % static_cast<uint32_t>(hi - lo + 1));
}

bool Fail(const char* what, CpuLevel level, int32_t width) {
  std::printf("MISMATCH: %s at %s, width %d\n", what, CpuLevelName(level), width);
  return false;
}

bool SmoothRowsMatch(const KernelTable& fast, const KernelTable& scalar, CpuLevel level) {
  for (int32_t width : {1, 3, 4, 5, 12, 13, 17, 20, 31, 33, 40, 47, 65, 1920, -20, -47, -1920}) {
    // A negative width: the same rows in flat runs of one luma, the weighted
    // kernels' flat steps.
    const bool flatRuns = width < 0;
    width = flatRuns ? -width : width;
    std::vector<int16_t> rows[5], strength(width), a(width), b(width);
    std::vector<double> asDouble[5], timesR[5];
    for (int i = 0; i < 5; ++i) {
      rows[i].resize(width);
      asDouble[i].resize(width);
      timesR[i].resize(width);
      for (int32_t c = 0; c < width; ++c)
        rows[i][c] = static_cast<int16_t>(flatRuns ? 1000 + 7 * ((c / 37) % 3) : Next(900, 1300));
      scalar.pixel.clampLumaRow(rows[i].data(), rows[i].data(), asDouble[i].data(),
                                timesR[i].data(), width);
    }
    for (int16_t& s : strength) s = static_cast<int16_t>(Next(-10, 8188));
    for (int mode2 : {0, 1})
      for (int ring5 : {0, 1})
        for (float coefficient : {0.0625f, 0.3125f, 0.0062499996f}) {
          SmoothRowInput in{};
          for (int i = 0; i < 5; ++i) {
            in.rows[i] = rows[i].data();
            in.rowsAsDouble[i] = asDouble[i].data();
            in.rowsTimesR[i] = timesR[i].data();
          }
          in.strength = strength.data();
          in.width = width;
          in.coefficient = coefficient;
          in.luma = a.data();
          scalar.smooth.smoothRow[mode2][ring5](in);
          in.luma = b.data();
          fast.smooth.smoothRow[mode2][ring5](in);
          if (a != b) return Fail("smoothing row", level, width);
        }
  }
  return true;
}

bool CombAndStrengthRowsMatch(const KernelTable& fast, const KernelTable& scalar, CpuLevel level) {
  for (int32_t width : {1, 7, 16, 17, 33, 1920}) {
    std::vector<int16_t> p(width), m(width), n(width), a(width), b(width);
    for (auto* row : {&p, &m, &n})
      for (int16_t& v : *row) v = static_cast<int16_t>(Next(-32768, 32767));
    scalar.comb.strongSecondDifferenceRow(p.data(), m.data(), n.data(), a.data(), width, 750);
    fast.comb.strongSecondDifferenceRow(p.data(), m.data(), n.data(), b.data(), width, 750);
    if (a != b) return Fail("strong second differences", level, width);
    scalar.comb.alternatingSignRow(p.data(), m.data(), n.data(), a.data(), width);
    fast.comb.alternatingSignRow(p.data(), m.data(), n.data(), b.data(), width);
    if (a != b) return Fail("alternating-sign row", level, width);
    if (scalar.comb.countAlternatingRow(p.data(), m.data(), n.data(), width, 750, nullptr) !=
        fast.comb.countAlternatingRow(p.data(), m.data(), n.data(), width, 750, nullptr))
      return Fail("second-pass count", level, width);
    if (scalar.comb.countCombRow(m.data(), width, 750, nullptr) !=
        fast.comb.countCombRow(m.data(), width, 750, nullptr))
      return Fail("comb count", level, width);
    // Raw luma about a dark threshold, a flatness row and chroma about the
    // skin bounds.
    for (auto* row : {&p, &m, &n})
      for (int16_t& v : *row)
        v = static_cast<int16_t>(Next(0, 7) ? Next(1500, 2100) : Next(-50, 4200));
    // The pixels' skin bits, as the luma comes out of them.
    std::vector<int16_t> flat(width), luma(width);
    std::vector<YcPixel> pixels(width);
    std::vector<uint8_t> skinA((width + 7) / 8 + 4), skinB(skinA.size());
    for (int32_t c = 0; c < width; ++c) {
      flat[c] = Next(0, 3) ? -1 : 0;
      pixels[c] =
          YcPixel{static_cast<int16_t>(Next(1300, 3100)), static_cast<int16_t>(Next(-700, 300)),
                  static_cast<int16_t>(Next(-60, 620))};
    }
    scalar.pixel.lumaOfRow(pixels.data(), luma.data(), width, nullptr, skinA.data());
    fast.pixel.lumaOfRow(pixels.data(), luma.data(), width, nullptr, skinB.data());
    if (skinA != skinB) return Fail("skin bits", level, width);
    StrengthRowInput in{p.data(),     m.data(), n.data(), flat.data(),
                        skinA.data(), a.data(), width,    1996};
    scalar.strength.strengthRow(in);
    in.strength = b.data();
    fast.strength.strengthRow(in);
    if (a != b) return Fail("strength row", level, width);

    // Rows of 2 x 2 blocks under the table of the default limit, and the bin
    // ranges of 4 x 4 and 8 x 8 blocks of the same rows.
    static FlatTables tables;
    PrepareFlatBlocks(tables, 2, 10.0f);
    scalar.strength.flatRow2x2(p.data(), m.data(), width, tables.keys2x2, a.data());
    fast.strength.flatRow2x2(p.data(), m.data(), width, tables.keys2x2, b.data());
    if (a != b) return Fail("flatness row", level, width);
    const int16_t* rows[8] = {p.data(), m.data(), n.data(), p.data(),
                              n.data(), m.data(), m.data(), p.data()};
    for (int32_t size : {4, 8}) {
      std::vector<BlockBinRange> x(width / size + 1), y(width / size + 1);
      scalar.strength.blockBinRanges[size == 8](rows, width / size, x.data());
      fast.strength.blockBinRanges[size == 8](rows, width / size, y.data());
      if (std::memcmp(x.data(), y.data(), x.size() * sizeof(BlockBinRange)) != 0)
        return Fail("block bin ranges", level, width);
    }
  }
  return true;
}

// A frame with gentle slopes, grain and combs in its lower half.
devhost::Image TestFrame(int32_t w, int32_t h) {
  devhost::Image image(w, h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      image.at(r, c) =
          YcPixel{static_cast<int16_t>(300 + 7 * c + 3 * r + Next(-30, 30) +
                                       (r > h / 2 && r % 2 ? 900 : 0)),
                  static_cast<int16_t>(Next(-200, 200)), static_cast<int16_t>(Next(-200, 200))};
  return image;
}

bool FramesMatch(CpuLevel level) {
  const devhost::Image frame = TestFrame(333, 207);
  for (const char* options : {"", "--blur-mode2=0", "--show-strength=1"}) {
    devhost::Settings settings = devhost::DefaultSettings();
    if (std::strcmp(options, "--blur-mode2=0") == 0) settings.checks[kBlurMode2] = 0;
    if (std::strcmp(options, "--show-strength=1") == 0) settings.checks[kShowStrength] = 1;
    auto run = [&](bool reference, int32_t threads) {
      UseReferenceStagesForHost(reference);
      ForceCpuLevel(level);
      SetThreadCountForHost(threads);
      devhost::DevHost host;
      host.SetSettings(settings);
      host.Start();
      devhost::Image out = host.RunFrame(frame, 341);
      host.Exit();
      return out;
    };
    const devhost::Image expected = run(true, 1);
    for (int32_t threads : {1, 4, 15})
      if (!(run(false, threads) == expected)) return Fail("whole frame", level, frame.width);
  }
  UseReferenceStagesForHost(false);
  ClearForcedCpuLevel();
  SetThreadCountForHost(0);
  return true;
}

}  // namespace

int main() {
  const KernelTable scalar = KernelTableForLevel(CpuLevel::kScalar);
  std::printf("CPU level: %s\n", CpuLevelName(DetectCpuLevel()));
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
    if (level > DetectCpuLevel()) {
      std::printf("%s: skipped, this CPU lacks it\n", CpuLevelName(level));
      continue;
    }
    const KernelTable fast = KernelTableForLevel(level);
    if (level > CpuLevel::kScalar && fast.smooth.smoothRow[1][1] == scalar.smooth.smoothRow[1][1]) {
      std::printf("MISMATCH: %s dispatches the scalar kernel\n", CpuLevelName(level));
      return 1;
    }
    if (!SmoothRowsMatch(fast, scalar, level) || !CombAndStrengthRowsMatch(fast, scalar, level) ||
        !FramesMatch(level))
      return 1;
    std::printf("%s: kernels and frames match the reference\n", CpuLevelName(level));
  }
  return 0;
}
