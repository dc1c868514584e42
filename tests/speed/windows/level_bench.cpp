// SPDX-License-Identifier: BSD-2-Clause
// The row kernels of every level this CPU has, timed in the 32-bit Windows
// build under Wine (make bench-wine): 32-bit code has 8 vector registers, not
// 16 or 32, so a level that gains in 64-bit code may not gain here. Rows of a
// 1920-pixel frame, one thread, the best of several rounds; no test.
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/cpu_features.h"
#include "pipeline/kernel_table.h"

using namespace quorvel;

namespace {

constexpr int32_t kWidth = 1920, kRows = 270;  // a quarter of a 1080p frame

uint32_t gSeed = 777;
int32_t Next(int32_t lo, int32_t hi) {
  gSeed ^= gSeed << 13;
  gSeed ^= gSeed >> 17;
  gSeed ^= gSeed << 5;
  return lo + static_cast<int32_t>(gSeed % static_cast<uint32_t>(hi - lo + 1));
}

struct Rows {
  std::vector<YcPixel> pixels = std::vector<YcPixel>(kWidth);
  std::vector<int16_t> luma[5], strength = std::vector<int16_t>(kWidth),
                                out = std::vector<int16_t>(kWidth),
                                flat = std::vector<int16_t>(kWidth);
  std::vector<double> asDouble[5], timesR[5];
  std::vector<uint8_t> skin = std::vector<uint8_t>(kWidth / 8 + 8);
  Rows() {
    for (YcPixel& p : pixels)
      p = YcPixel{static_cast<int16_t>(Next(1000, 2600)), static_cast<int16_t>(Next(-300, 300)),
                  static_cast<int16_t>(Next(-300, 300))};
    const KernelTable scalar = KernelTableForLevel(CpuLevel::kScalar);
    for (int i = 0; i < 5; ++i) {
      luma[i].resize(kWidth);
      asDouble[i].resize(kWidth);
      timesR[i].resize(kWidth);
      for (int16_t& v : luma[i]) v = static_cast<int16_t>(Next(900, 1300));
      scalar.pixel.clampLumaRow(luma[i].data(), luma[i].data(), asDouble[i].data(),
                                timesR[i].data(), kWidth);
    }
    for (int16_t& s : strength) s = static_cast<int16_t>(Next(1, 4000));
    for (int16_t& f : flat) f = Next(0, 1) ? -1 : 0;
  }
};

template <typename F>
double BestMs(F&& f) {
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t r = 0; r < kRows; ++r) f();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main() {
  Rows rows;
  SmoothRowInput in{};
  for (int i = 0; i < 5; ++i) {
    in.rows[i] = rows.luma[i].data();
    in.rowsAsDouble[i] = rows.asDouble[i].data();
    in.rowsTimesR[i] = rows.timesR[i].data();
  }
  in.strength = rows.strength.data();
  in.luma = rows.out.data();
  in.width = kWidth;
  in.coefficient = 0.3125f;
  const char* names[] = {"weighted 5x5 row",   "weighted 3x3 row", "threshold 5x5 row",
                         "luma, clamp, merge", "strength row",     "comb rows"};
  constexpr int kCases = 6;
  double ms[4][kCases] = {};
  bool same[4][kCases] = {};  // the level keeps the level below's kernel
  std::vector<CpuLevel> levels;
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
    if (level <= DetectCpuLevel()) levels.push_back(level);
  for (CpuLevel level : levels) {
    const KernelTable k = KernelTableForLevel(level);
    double* m = ms[static_cast<int>(level)];
    if (level > CpuLevel::kScalar) {
      const KernelTable below =
          KernelTableForLevel(static_cast<CpuLevel>(static_cast<int>(level) - 1));
      bool* s = same[static_cast<int>(level)];
      s[0] = k.smooth.smoothRow[1][1] == below.smooth.smoothRow[1][1];
      s[1] = k.smooth.smoothRow[1][0] == below.smooth.smoothRow[1][0];
      s[2] = k.smooth.smoothRow[0][1] == below.smooth.smoothRow[0][1];
      s[3] = k.pixel.lumaOfRow == below.pixel.lumaOfRow;
      s[4] = k.strength.strengthRow == below.strength.strengthRow;
      s[5] = k.comb.countCombRow == below.comb.countCombRow;
    }
    m[0] = BestMs([&] { k.smooth.smoothRow[1][1](in); });
    m[1] = BestMs([&] { k.smooth.smoothRow[1][0](in); });
    m[2] = BestMs([&] { k.smooth.smoothRow[0][1](in); });
    m[3] = BestMs([&] {
      int32_t histogram[16] = {};
      k.pixel.lumaOfRow(rows.pixels.data(), rows.luma[4].data(), kWidth, histogram,
                        rows.skin.data());
      k.pixel.clampLumaRow(rows.luma[4].data(), rows.luma[3].data(), rows.asDouble[4].data(),
                           rows.timesR[4].data(), kWidth);
      k.pixel.mergeLumaRow(rows.luma[3].data(), rows.pixels.data(), rows.pixels.data(), kWidth);
    });
    m[4] = BestMs([&] {
      StrengthRowInput s{rows.luma[1].data(),
                         rows.luma[0].data(),
                         rows.luma[2].data(),
                         rows.flat.data(),
                         rows.skin.data(),
                         rows.out.data(),
                         kWidth,
                         1996};
      k.strength.strengthRow(s);
    });
    m[5] = BestMs([&] {
      k.comb.strongSecondDifferenceRow(rows.luma[1].data(), rows.luma[0].data(),
                                       rows.luma[2].data(), rows.out.data(), kWidth, 750);
      volatile int32_t n = k.comb.countCombRow(rows.out.data(), kWidth, 750, nullptr);
      (void)n;
    });
  }
  std::printf("32-bit build, %d rows of %d pixels, ms (best of 7); CPU level %s\n", kRows, kWidth,
              CpuLevelName(DetectCpuLevel()));
  std::printf("%-22s", "kernel");
  for (CpuLevel level : levels) std::printf(" %9s", CpuLevelName(level));
  std::printf(" %11s %11s\n", "avx2/sse2", "avx512/avx2");
  for (int c = 0; c < kCases; ++c) {
    std::printf("%-22s", names[c]);
    for (CpuLevel level : levels)
      std::printf(" %8.3f%c", ms[static_cast<int>(level)][c],
                  same[static_cast<int>(level)][c] ? '=' : ' ');
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf(" %10.2fx %10.2fx\n", ratio(ms[1][c], ms[2][c]), ratio(ms[2][c], ms[3][c]));
  }
  std::printf("=: the level keeps the level below's kernel; the difference is noise\n");
  return 0;
}
