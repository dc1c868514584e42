// SPDX-License-Identifier: BSD-2-Clause
// The row kernels of every level this CPU has, timed in the 32-bit Windows
// build under Wine (make bench-wine): 32-bit code has 8 vector registers, not
// 16 or 32, so a level that gains in 64-bit code may not gain here. Rows of a
// 1920-pixel frame, one thread, the best of several rounds. Then whole frames
// of the module at the best level on 1 .. all threads, and the thread pool's
// own cost of a job of empty tasks (its hand-offs: posting, waking, waiting),
// each the median of several rounds. The same program is built natively
// (build/bench/quorvel_level_bench) so that bench/wine_threads.sh can run the
// two in alternation; no test.
//
//   quorvel_level_bench [--frames-only] [--threads=1,8,15] [--rounds=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/cpu_features.h"
#include "common/speed_options.h"
#include "common/thread_pool.h"
#include "devhost/dev_host.h"
#include "host/module_instance.h"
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

double Ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A 1920x1080 frame of a smooth picture with noise on it, as a camera gives.
devhost::Image NoisyFrame(int32_t w, int32_t h) {
  devhost::Image image(w, h);
  uint32_t seed = 99;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 16) % 193) - 96;
  };
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      image.at(r, c) = YcPixel{static_cast<int16_t>(600 + (c * 2400) / w + (r % 270) + noise()),
                               static_cast<int16_t>((c % 512) - 256 + noise() / 4),
                               static_cast<int16_t>((r % 300) - 150 + noise() / 4)};
  return image;
}

// ms a frame at each thread count: the median over rounds, each round the
// mean of a few frames, the thread counts taken in turn within a round so
// that a busy spell of the machine falls on all of them alike.
void FramesByThreads(const std::vector<int32_t>& threadCounts, int32_t rounds) {
  const devhost::Image input = NoisyFrame(1920, 1080);
  struct Case {
    const char* name;
    bool weighted;
  };
  const Case cases[] = {{"frame: weighted 5x5 (defaults)", true},
                        {"frame: threshold-average 5x5", false}};
  std::printf("\nframes of 1920x1080 at %s, ms a frame by threads (median of %d rounds)\n",
              CpuLevelName(DetectCpuLevel()), rounds);
  std::printf("%-34s", "case");
  for (int32_t t : threadCounts) std::printf(" %7dT", t);
  std::printf("\n");
  for (const Case& c : cases) {
    std::vector<std::vector<double>> ms(threadCounts.size());
    std::vector<YcPixel> a(input.pixels.size()), b(a.size());
    for (int32_t round = 0; round < rounds; ++round) {
      // One host at a time owns the module's instance: each count runs its
      // own Init .. Exit inside the round.
      for (size_t i = 0; i < threadCounts.size(); ++i) {
        SetThreadCountForHost(threadCounts[i]);
        devhost::DevHost host;
        devhost::Settings settings = devhost::DefaultSettings();
        if (!c.weighted) settings.checks[kBlurMode2] = 0;
        host.SetSettings(settings);
        host.SetIsSavingAnswer(1);
        host.Start();
        std::memcpy(a.data(), input.pixels.data(), a.size() * sizeof(YcPixel));
        host.RunFrameInPlace(a.data(), b.data(), 1920, 1080, 1920);  // starts the threads
        constexpr int kFrames = 8;
        double sum = 0;
        for (int f = 0; f < kFrames; ++f) {
          std::memcpy(a.data(), input.pixels.data(), a.size() * sizeof(YcPixel));
          const auto start = std::chrono::steady_clock::now();
          host.RunFrameInPlace(a.data(), b.data(), 1920, 1080, 1920);
          sum += Ms(start);
        }
        host.Exit();
        ms[i].push_back(sum / kFrames);
      }
    }
    std::printf("%-34s", c.name);
    for (size_t i = 0; i < threadCounts.size(); ++i) std::printf(" %8.3f", Median(ms[i]));
    std::printf("\n");
  }
  SetThreadCountForHost(0);
}

// The pool alone: microseconds a job of one empty task per thread costs, the
// hand-offs of a stage without its work.
void PoolHandOffs(const std::vector<int32_t>& threadCounts, int32_t rounds) {
  std::printf("%-34s", "pool: a job of empty tasks, us");
  for (int32_t t : threadCounts) {
    ThreadPool pool;
    pool.Start(t);
    std::vector<double> us;
    auto task = [](void*, int32_t, int32_t) {};
    for (int32_t round = 0; round < rounds; ++round) {
      constexpr int kJobs = 200;
      const auto start = std::chrono::steady_clock::now();
      for (int j = 0; j < kJobs; ++j) pool.Run(3 * t, task, nullptr);
      us.push_back(Ms(start) * 1000 / kJobs);
    }
    std::printf(" %8.2f", Median(us));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool framesOnly = false;
  int32_t rounds = 7;
  std::vector<int32_t> threadCounts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames-only") == 0) {
      framesOnly = true;
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
      for (const char* p = argv[i] + 10; *p;) {
        threadCounts.push_back(std::max(1, std::atoi(p)));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--frames-only] [--threads=1,8,15] [--rounds=N]\n", argv[0]);
      return 2;
    }
  }
  if (threadCounts.empty()) {
    const int32_t all = ActiveThreadCount(SpeedOptions{});
    threadCounts = {1, 2, 4, 8};
    if (all > 8) threadCounts.push_back(all);
  }
  if (framesOnly) {
    FramesByThreads(threadCounts, rounds);
    PoolHandOffs(threadCounts, rounds);
    return 0;
  }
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
  FramesByThreads(threadCounts, rounds);
  PoolHandOffs(threadCounts, rounds);
  return 0;
}
