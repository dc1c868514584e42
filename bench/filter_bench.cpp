// SPDX-License-Identifier: BSD-2-Clause
// Benchmarks of the filter through the development host, per instruction-set
// level (scalar, sse2, avx2, avx512: those this CPU has) at one thread: the
// weighted 5x5 and 3x3 row kernels alone (also in cycles a pixel), the row
// conversions, each stage and the whole frame, at 1920 x 1080 and 3840 x 2160,
// for both smoothing modes, on a noisy frame (the demo clip's grain) and on a
// flat, cartoon-like one. Then the whole frame at the best level on 1, 8 and
// all threads beside the machine's own scaling for work that shares nothing,
// with the steal time /proc/stat reports during each case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/derived_thresholds.h"
#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "host/module_instance.h"
#include "interlace/comb_counters.h"
#include "picture/sample_conversion.h"
#include "pipeline/fast_path.h"
#include "pipeline/kernel_table.h"
#include "smoothing/smooth_luma.h"
#include "strength/strength_map.h"
#include "tests/support/demo_frame.h"

using namespace quorvel;

namespace {

struct Size {
  int32_t width, height;
};

constexpr Size kHd{1920, 1080}, kUhd{3840, 2160};

std::string Dims(Size s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

enum class Content { kNoisy, kFlat };
const char* ContentName(Content c) {
  return c == Content::kNoisy ? "noisy" : "flat";
}

// A cartoon-like frame: flat fills with dark outlines, no grain.
devhost::Image CartoonFrame(Size size) {
  using quorvel::ChromaToYc;
  using quorvel::LumaToYc;
  const quorvel::SampleRange range{8, false};
  devhost::Image image(size.width, size.height);
  const double w = size.width, h = size.height;
  struct Disc {
    double x, y, r;
    int32_t luma, cb, cr;
  };
  const Disc discs[] = {{0.25, 0.35, 0.16, 200, 110, 150},
                        {0.62, 0.55, 0.22, 150, 90, 120},
                        {0.82, 0.22, 0.09, 235, 128, 128},
                        {0.45, 0.78, 0.12, 80, 150, 110},
                        {0.12, 0.80, 0.07, 120, 160, 170}};
  for (int32_t r = 0; r < size.height; ++r) {
    for (int32_t c = 0; c < size.width; ++c) {
      // Sky above the horizon, ground below; a slow band structure in the
      // sky, as flat fills of a few shades.
      int32_t luma = r < h * 0.6 ? 170 + static_cast<int32_t>(r / (h * 0.12)) * 6 : 95;
      int32_t cb = r < h * 0.6 ? 150 : 105, cr = r < h * 0.6 ? 110 : 120;
      for (const Disc& d : discs) {
        const double dx = c - d.x * w, dy = r - d.y * h, dist = std::sqrt(dx * dx + dy * dy);
        const double radius = d.r * h;
        if (dist < radius - 3) {
          luma = d.luma, cb = d.cb, cr = d.cr;
        } else if (dist < radius) {
          luma = 20, cb = 128, cr = 128;  // the outline
        }
      }
      image.at(r, c) = YcPixel{LumaToYc(luma, range), ChromaToYc(cb, range), ChromaToYc(cr, range)};
    }
  }
  return image;
}

// Frames are made once per size and content; 12 lies in the demo clip's
// interlaced segment, 4 does not.
const devhost::Image& Frame(Content content, Size size) {
  static std::map<std::tuple<int, int32_t, int32_t>, devhost::Image> frames;
  const auto key = std::make_tuple(static_cast<int>(content), size.width, size.height);
  auto it = frames.find(key);
  if (it == frames.end())
    it = frames
             .emplace(key, content == Content::kNoisy
                               ? quorvel::GenerateDemoFrame(4, size.width, size.height)
                               : CartoonFrame(size))
             .first;
  return it->second;
}

// ---- Steal time ------------------------------------------------------------

struct CpuTimes {
  uint64_t busy = 0, idle = 0, steal = 0;
};

CpuTimes ReadCpuTimes() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  uint64_t v[10] = {};
  stat >> cpu;
  for (uint64_t& x : v) stat >> x;
  CpuTimes t;
  t.idle = v[3] + v[4];
  t.steal = v[7];
  t.busy = v[0] + v[1] + v[2] + v[5] + v[6];
  return t;
}

// The steal time between two readings, in percent of all the machine's time.
double StealPercent(const CpuTimes& a, const CpuTimes& b) {
  const double total =
      static_cast<double>((b.busy + b.idle + b.steal) - (a.busy + a.idle + a.steal));
  return total > 0 ? 100.0 * static_cast<double>(b.steal - a.steal) / total : 0.0;
}

// ---- The clock -------------------------------------------------------------

// The clock one core runs at, from a chain of dependent additions (one a
// cycle); 0 where there is no x86.
double MeasureGhz() {
#if defined(__x86_64__) || defined(__i386__)
  double best = 0;
  for (int trial = 0; trial < 5; ++trial) {
    constexpr int64_t kLoops = 20'000'000;
    uint32_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < kLoops; ++i)
      __asm__ volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, 10.0 * kLoops / s / 1e9);
  }
  return best;
#else
  return 0;
#endif
}

// ---- Cases -----------------------------------------------------------------

// How a case runs: the kernels at a level (column "scalar" .. "avx512") at
// one thread, or the best level on some threads (0: one per core).
struct Path {
  std::string column;
  CpuLevel level;
  int32_t threads;
};

void SetPath(const Path& path) {
  UseReferenceStagesForHost(false);
  ForceCpuLevel(path.level);
  SetThreadCountForHost(path.threads);
}

struct Mode {
  const char* name;
  const char* options;
  bool weighted;
};

constexpr Mode kModes[] = {{"weighted 5x5 (defaults)", "", true},
                           {"threshold-average 5x5", "--blur-mode2=0", false}};

std::map<std::string, double> gSteal;  // by case and column, percent

struct StealScope {
  std::string key;
  CpuTimes start = ReadCpuTimes();
  explicit StealScope(std::string k) : key(std::move(k)) {}
  ~StealScope() { gSteal[key] = StealPercent(start, ReadCpuTimes()); }
};

void FrameCase(benchmark::State& state, std::string key, Mode mode, Content content, Size size,
               Path path) {
  SetPath(path);
  const devhost::Image& input = Frame(content, size);
  std::vector<YcPixel> a = input.pixels, b(a.size());
  devhost::DevHost host;
  devhost::Settings settings = devhost::DefaultSettings();
  devhost::ApplySettingOptions(settings, mode.options);
  host.SetSettings(settings);
  host.SetIsSavingAnswer(1);
  host.Start();
  host.RunFrameInPlace(a.data(), b.data(), size.width, size.height, size.width);  // warm-up
  StealScope steal(key);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.data(), input.pixels.data(), a.size() * sizeof(YcPixel));
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        host.RunFrameInPlace(a.data(), b.data(), size.width, size.height, size.width));
  }
  host.Exit();
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

struct StageImages {
  std::vector<YcPixel> edit, scratch;
  quorvel::Frame frame{};
  StageImages(Content content, Size size)
      : edit(Frame(content, size).pixels), scratch(edit.size()) {
    frame.edit = edit.data();
    frame.scratch = scratch.data();
    frame.width = size.width;
    frame.height = size.height;
    frame.stride = size.width;
  }
};

enum class Stage { kConversions, kCombs, kStrength, kWeighted, kThreshold };

constexpr const char* kStageNames[] = {"rows: luma, clamp, merge", "stage: comb count",
                                       "stage: strength map", "stage: smoothing, weighted 5x5",
                                       "stage: smoothing, threshold 5x5"};

DerivedThresholds Thresholds(bool weighted) {
  int32_t track[kTrackCount] = {50, 0, 50, 50, 50, 50};
  int32_t check[kCheckCount] = {1, weighted ? 1 : 0, 1, 0, 1, 1, 0};
  return DeriveThresholds(track, check);
}

void StageCase(benchmark::State& state, Stage stage, Content content, Size size, Path path) {
  SetPath(path);
  StageImages images(content, size);
  FitWorkBuffers(ModuleInstance().buffers, size.width, size.height, size.width);
  const WorkBuffers& buffers = ModuleInstance().buffers;
  const DerivedThresholds t = Thresholds(stage != Stage::kThreshold);
  if (stage == Stage::kWeighted || stage == Stage::kThreshold)
    BuildStrengthMap(images.frame, 0, true, t.flatLimit, buffers.blockMap, buffers.lineScratch);
  const std::vector<YcPixel> withStrength = images.scratch;
  const KernelTable& kernels = SharedKernelTable(path.level);
  const int32_t w = size.width;
  std::vector<int16_t> luma(w), clamped(w);
  std::vector<double> asDouble(w), timesR(w);
  std::vector<uint8_t> skin((w + 7) / 8 + 8);
  std::vector<YcPixel> merged(w);
  for (auto _ : state) {
    int32_t count = 0;
    switch (stage) {
      case Stage::kConversions:
        // The row conversions a frame takes: the luma with its histogram and
        // skin bits, the clamp with its doubles, the merge back.
        for (int32_t r = 0; r < size.height; ++r) {
          const YcPixel* row = images.edit.data() + static_cast<size_t>(r) * w;
          int32_t histogram[16] = {};
          kernels.pixel.lumaOfRow(row, luma.data(), w, histogram, skin.data());
          kernels.pixel.clampLumaRow(luma.data(), clamped.data(), asDouble.data(), timesR.data(),
                                     w);
          kernels.pixel.mergeLumaRow(clamped.data(), row, merged.data(), w);
          count += histogram[0];
        }
        break;
      case Stage::kCombs:
        FastCountCombs(ModuleInstance(), images.frame, images.frame.edit, nullptr, false,
                       t.combLevel, &count);
        break;
      case Stage::kStrength:
        FastBuildStrengthMap(ModuleInstance(), images.frame, 0, true, t.flatLimit);
        break;
      case Stage::kWeighted:
      case Stage::kThreshold:
        state.PauseTiming();
        images.scratch = withStrength;
        state.ResumeTiming();
        FastSmoothLuma(ModuleInstance(), images.frame, stage == Stage::kWeighted, true,
                       t.blurCoefficient);
        break;
    }
    benchmark::DoNotOptimize(count);
  }
  ModuleInstance().pool.Stop();
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

// The weighted 5x5 row kernel over every row of a frame, its rows clamped
// once and every pixel's strength `strength` (0: the frame's own map).
struct KernelRows {
  int32_t w = 0, h = 0;
  std::vector<int16_t> clamped, strength, out;
  std::vector<double> asDouble, timesR;
  float coefficient = 0;

  KernelRows(Content content, Size size, int16_t fixedStrength) : w(size.width), h(size.height) {
    StageImages images(content, size);
    FitWorkBuffers(ModuleInstance().buffers, w, h, w);
    const DerivedThresholds t = Thresholds(true);
    coefficient = t.blurCoefficient;
    BuildStrengthMap(images.frame, 0, true, t.flatLimit, ModuleInstance().buffers.blockMap,
                     ModuleInstance().buffers.lineScratch);
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<int16_t> raw(n);
    clamped.resize(n);
    strength.resize(n);
    asDouble.resize(n);
    timesR.resize(n);
    out.resize(static_cast<size_t>(w));
    for (size_t i = 0; i < n; ++i) {
      raw[i] = images.edit[i].y;
      strength[i] = fixedStrength ? fixedStrength : images.scratch[i].y;
    }
    const KernelTable& scalar = SharedKernelTable(CpuLevel::kScalar);
    for (int32_t r = 0; r < h; ++r) {
      const size_t at = static_cast<size_t>(r) * w;
      scalar.pixel.clampLumaRow(raw.data() + at, clamped.data() + at, asDouble.data() + at,
                                timesR.data() + at, w);
    }
  }

  void Run(SmoothRowFn kernel, std::vector<int16_t>& into) const {
    for (int32_t r = 0; r < h; ++r) {
      const int32_t rows[5] = {r, r > 0 ? r - 1 : 1, r + 1 < h ? r + 1 : h - 2, r > 2 ? r - 2 : 2,
                               r + 2 < h - 1 ? r + 2 : h - 3};
      SmoothRowInput in;
      for (int i = 0; i < 5; ++i) {
        const size_t at = static_cast<size_t>(rows[i]) * w;
        in.rows[i] = clamped.data() + at;
        in.rowsAsDouble[i] = asDouble.data() + at;
        in.rowsTimesR[i] = timesR.data() + at;
      }
      in.strength = strength.data() + static_cast<size_t>(r) * w;
      in.luma = into.data();
      in.width = w;
      in.coefficient = coefficient;
      kernel(in);
    }
  }
};

void KernelCase(benchmark::State& state, Content content, bool blur5x5, Path path) {
  SetPath(path);
  static std::map<int, KernelRows> rows;
  auto it = rows.find(static_cast<int>(content));
  if (it == rows.end())
    it = rows.emplace(static_cast<int>(content), KernelRows(content, kHd, 2048)).first;
  const KernelRows& k = it->second;
  const SmoothRowFn kernel = SharedKernelTable(path.level).smooth.smoothRow[1][blur5x5];
  std::vector<int16_t> out(static_cast<size_t>(k.w));
  for (auto _ : state) k.Run(kernel, out);
  state.SetItemsProcessed(state.iterations() * k.w * k.h);
}

// The same kernel over a whole frame on each of N threads at once, every
// thread on rows of its own: work that shares nothing, so its speed-up from
// 1 to N threads is the most any threading of the filter can reach on this
// machine. Reported per frame: the time of one round over N.
void MachineCase(benchmark::State& state, std::string key, Path path) {
  SetPath(path);
  const int32_t threads =
      path.threads > 0 ? path.threads : ActiveThreadCount(ModuleInstance().options);
  const KernelRows k(Content::kNoisy, kHd, 0);
  const SmoothRowFn kernel = SharedKernelTable(path.level).smooth.smoothRow[1][1];
  std::vector<std::vector<int16_t>> out(static_cast<size_t>(threads),
                                        std::vector<int16_t>(static_cast<size_t>(k.w)));
  StealScope steal(key);
  for (auto _ : state) {
    std::vector<std::thread> running;
    for (int32_t i = 1; i < threads; ++i)
      running.emplace_back([&, i] { k.Run(kernel, out[static_cast<size_t>(i)]); });
    k.Run(kernel, out[0]);
    for (std::thread& r : running) r.join();
  }
  state.SetItemsProcessed(state.iterations() * threads * k.w * k.h);
  state.counters["frames per round"] = threads;
}

// ---- The tables ------------------------------------------------------------

std::vector<std::string> gRows;                            // "table|row" in order
std::map<std::string, std::map<std::string, double>> gMs;  // by row, column: the fastest

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const size_t bar = name.rfind('|');
      const std::string row = name.substr(0, bar);
      const std::string column = name.substr(bar + 1, name.find('/', bar) - bar - 1);
      double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto frames = run.counters.find("frames per round");
      if (frames != run.counters.end() && frames->second.value > 0) ms /= frames->second.value;
      double& cell = gMs[row][column];
      if (cell == 0 || ms < cell) cell = ms;
      std::fprintf(stderr, ".");
    }
  }
};

double Cell(const std::string& row, const std::string& column) {
  const auto r = gMs.find(row);
  if (r == gMs.end()) return 0;
  const auto c = r->second.find(column);
  return c == r->second.end() ? 0 : c->second;
}

double Ratio(double a, double b) {
  return a > 0 && b > 0 ? a / b : 0.0;
}

const std::vector<Path>& LevelPaths() {
  static const std::vector<Path> paths = [] {
    std::vector<Path> p;
    for (CpuLevel l : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
      if (l <= DetectCpuLevel()) p.push_back({CpuLevelName(l), l, 1});
    return p;
  }();
  return paths;
}

void PrintLevels(double ghz) {
  std::printf(
      "\nOne thread, ms per frame (kernel rows: ns a pixel and cycles a pixel at %.2f GHz)\n", ghz);
  std::printf("%-52s", "case");
  for (const Path& p : LevelPaths()) std::printf(" %10s", p.column.c_str());
  std::printf(" %11s %11s\n", "avx2/sse2", "avx512/avx2");
  for (const std::string& key : gRows) {
    if (key.rfind("levels|", 0) != 0 || gMs.find(key) == gMs.end()) continue;
    const std::string row = key.substr(7);
    const bool kernel = row.rfind("kernel", 0) == 0;
    std::printf("%-52s", row.c_str());
    for (const Path& p : LevelPaths()) {
      const double ms = Cell(key, p.column);
      if (kernel) {
        const double ns = ms * 1e6 / static_cast<double>(kHd.width * kHd.height);
        std::printf(" %5.2f/%4.1f", ns, ns * ghz);
      } else {
        std::printf(" %10.2f", ms);
      }
    }
    // Speed-ups: the narrower level's time over the wider one's.
    std::printf(" %10.2fx %10.2fx\n", Ratio(Cell(key, "sse2"), Cell(key, "avx2")),
                Ratio(Cell(key, "avx2"), Cell(key, "avx512")));
  }
}

void PrintThreads(CpuLevel level, int32_t allThreads) {
  std::printf(
      "\n%s kernels, ms per frame by threads (%d = all), steal %% of the machine's time "
      "during the case\n",
      CpuLevelName(level), allThreads);
  std::printf("%-52s %9s %9s %6s %9s %6s %7s\n", "case", "1T", "8T", "x 1T", "all", "x 1T",
              "steal");
  for (const std::string& key : gRows) {
    if (key.rfind("threads|", 0) != 0 || gMs.find(key) == gMs.end()) continue;
    const double one = Cell(key, "1T"), eight = Cell(key, "8T"), all = Cell(key, "all");
    std::printf("%-52s %9.2f %9.2f %5.1fx %9.2f %5.1fx %6.1f%%\n", key.substr(8).c_str(), one,
                eight, Ratio(one, eight), all, Ratio(one, all), gSteal[key + "|all"]);
  }
}

void Register(const std::string& key, benchmark::internal::Benchmark* b, bool slow) {
  if (std::find(gRows.begin(), gRows.end(), key) == gRows.end()) gRows.push_back(key);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
  if (slow)
    b->Iterations(1)->Repetitions(2);
  else
    b->MinTime(0.1)->Repetitions(3)->ReportAggregatesOnly(false);
}

std::string Name(const std::string& key, const std::string& column) {
  return key + "|" + column;
}

}  // namespace

int main(int argc, char** argv) {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  const CpuTimes start = ReadCpuTimes();
  const double ghz = MeasureGhz();

  for (bool blur5x5 : {true, false}) {
    for (Content content : {Content::kNoisy, Content::kFlat}) {
      const std::string key = std::string("levels|kernel: weighted ") + (blur5x5 ? "5x5" : "3x3") +
                              " row, " + ContentName(content) + " " + Dims(kHd);
      for (const Path& p : LevelPaths())
        Register(key,
                 benchmark::RegisterBenchmark(Name(key, p.column).c_str(), KernelCase, content,
                                              blur5x5, p),
                 false);
    }
  }
  for (Size size : {kHd, kUhd}) {
    for (Content content : {Content::kNoisy, Content::kFlat}) {
      for (Stage stage : {Stage::kConversions, Stage::kCombs, Stage::kStrength, Stage::kWeighted,
                          Stage::kThreshold}) {
        const std::string key = std::string("levels|") + kStageNames[static_cast<int>(stage)] +
                                ", " + ContentName(content) + " " + Dims(size);
        for (const Path& p : LevelPaths())
          Register(key,
                   benchmark::RegisterBenchmark(Name(key, p.column).c_str(), StageCase, stage,
                                                content, size, p),
                   p.level == CpuLevel::kScalar && size.width > 2000);
      }
      for (const Mode& mode : kModes) {
        const std::string key = std::string("levels|frame: ") + mode.name + ", " +
                                ContentName(content) + " " + Dims(size);
        for (const Path& p : LevelPaths())
          Register(key,
                   benchmark::RegisterBenchmark(Name(key, p.column).c_str(), FrameCase, key, mode,
                                                content, size, p),
                   p.level == CpuLevel::kScalar);
      }
    }
  }
  const CpuLevel best = DetectCpuLevel();
  const Path threadPaths[] = {{"1T", best, 1}, {"8T", best, 8}, {"all", best, 0}};
  for (Size size : {kHd, kUhd}) {
    for (const Mode& mode : kModes) {
      const std::string key = std::string("threads|frame: ") + mode.name + ", noisy " + Dims(size);
      for (const Path& p : threadPaths)
        Register(key,
                 benchmark::RegisterBenchmark(Name(key, p.column).c_str(), FrameCase,
                                              Name(key, p.column), mode, Content::kNoisy, size, p),
                 false);
    }
  }
  {
    const std::string key = "threads|machine: unshared weighted rows, noisy " + Dims(kHd);
    for (const Path& p : threadPaths)
      Register(key,
               benchmark::RegisterBenchmark(Name(key, p.column).c_str(), MachineCase,
                                            Name(key, p.column), p),
               false);
  }

  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  ClearForcedCpuLevel();
  SetThreadCountForHost(0);
  std::printf("\nload average at the start: %s; steal over the whole run: %.1f%%\n", load.c_str(),
              StealPercent(start, ReadCpuTimes()));
  PrintLevels(ghz);
  PrintThreads(best, ActiveThreadCount(ModuleInstance().options));
  benchmark::Shutdown();
  return 0;
}
