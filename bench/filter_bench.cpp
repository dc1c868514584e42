// Benchmarks of the filter through the development host: every frame mode at
// 720 x 480, 1920 x 1080 and 3840 x 2160 on the demo clip's content, and each
// stage alone, the scalar reference and the fast path side by side; and the
// speed-up the machine itself allows for work that shares nothing. Prints
// one table: ms per frame, Mpixel/s, and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/demo_frame.h"
#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "host/derived_thresholds.h"
#include "host/kernel_table.h"
#include "host/module_instance.h"
#include "interlace/comb_counters.h"
#include "pipeline/fast_path.h"
#include "smoothing/smooth_luma.h"
#include "strength/strength_map.h"

namespace {

struct Size {
  int32_t width, height;
};

struct Mode {
  const char* name;
  const char* options;
  int32_t demoFrame;  // 12 lies in the clip's interlaced segment
};

constexpr Mode kModes[] = {
    {"defaults (weighted, 5x5)", "", 4},
    {"weighted, 3x3", "--blur5x5=0", 4},
    {"threshold-average, 5x5", "--blur-mode2=0", 4},
    {"threshold-average, 3x3", "--blur-mode2=0 --blur5x5=0", 4},
    {"interlaced frame", "", 12},
    {"strength view", "--show-strength=1", 4},
};

// How a case runs: the reference stages, or the fast path on some threads
// (0: one per core).
struct Path {
  const char* column;
  bool reference;
  int32_t threads;
};

constexpr Path kPaths[] = {
    {"reference", true, 1}, {"fast 1T", false, 1}, {"fast 8T", false, 8}, {"fast all", false, 0}};

// Frames are made once per size and content.
const devhost::Image& DemoFrame(int32_t index, Size size) {
  static std::map<std::tuple<int32_t, int32_t, int32_t>, devhost::Image> frames;
  auto key = std::make_tuple(index, size.width, size.height);
  auto it = frames.find(key);
  if (it == frames.end())
    it = frames.emplace(key, quorvel::GenerateDemoFrame(index, size.width, size.height)).first;
  return it->second;
}

void SetPath(const Path& path) {
  UseReferenceStagesForHost(path.reference);
  SetThreadCountForHost(path.threads);
}

void FrameCase(benchmark::State& state, Mode mode, Size size, Path path) {
  SetPath(path);
  const devhost::Image& input = DemoFrame(mode.demoFrame, size);
  std::vector<YcPixel> a = input.pixels, b(a.size());
  devhost::DevHost host;
  devhost::Settings settings = devhost::DefaultSettings();
  devhost::ApplySettingOptions(settings, mode.options);
  host.SetSettings(settings);
  host.SetIsSavingAnswer(1);
  host.Start();
  host.RunFrameInPlace(a.data(), b.data(), size.width, size.height, size.width);  // warm-up
  for (auto _ : state) {
    // A frame judged interlaced leaves the result in both images: the input
    // is put back, untimed.
    state.PauseTiming();
    std::memcpy(a.data(), input.pixels.data(), a.size() * sizeof(YcPixel));
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        host.RunFrameInPlace(a.data(), b.data(), size.width, size.height, size.width));
  }
  host.Exit();
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

// ---- Stages --------------------------------------------------------------

struct StageImages {
  std::vector<YcPixel> edit, scratch;
  FrameInfo frame{};
  explicit StageImages(Size size) : edit(DemoFrame(4, size).pixels), scratch(edit.size()) {
    frame.edit = edit.data();
    frame.scratch = scratch.data();
    frame.width = size.width;
    frame.height = size.height;
    frame.stride = size.width;
  }
};

enum class Stage { kCombs, kStrength, kWeighted, kThreshold };

constexpr const char* kStageNames[] = {"stage: comb count", "stage: strength map",
                                       "stage: smoothing, weighted 5x5",
                                       "stage: smoothing, threshold 5x5"};

void StageCase(benchmark::State& state, Stage stage, Size size, Path path) {
  SetPath(path);
  StageImages images(size);
  FitWorkBuffers(ModuleInstance().buffers, size.width, size.height, size.width);
  const WorkBuffers& buffers = ModuleInstance().buffers;
  const CombScratch columns{buffers.columnScratchA, buffers.columnScratchB};
  int32_t track[kTrackCount] = {50, 0, 50, 50, 50, 50};
  int32_t check[kCheckCount] = {1, stage == Stage::kThreshold ? 0 : 1, 1, 0, 1, 1, 0};
  const DerivedThresholds t = DeriveThresholds(track, check);
  // The smoothing stages start from a frame with its strength map.
  if (stage == Stage::kWeighted || stage == Stage::kThreshold)
    BuildStrengthMap(images.frame, 0, true, t.flatLimit, buffers.blockMap, buffers.lineScratch);
  const std::vector<YcPixel> withStrength = images.scratch;
  for (auto _ : state) {
    int32_t count = 0;
    switch (stage) {
      case Stage::kCombs:
        if (path.reference)
          count = CountCombs(images.frame, images.frame.edit, nullptr, false, t.combLevel, columns);
        else
          FastCountCombs(ModuleInstance(), images.frame, images.frame.edit, nullptr, false,
                         t.combLevel, &count);
        break;
      case Stage::kStrength:
        if (path.reference)
          BuildStrengthMap(images.frame, 0, true, t.flatLimit, buffers.blockMap,
                           buffers.lineScratch);
        else
          FastBuildStrengthMap(ModuleInstance(), images.frame, 0, true, t.flatLimit);
        break;
      case Stage::kWeighted:
      case Stage::kThreshold:
        state.PauseTiming();
        images.scratch = withStrength;
        state.ResumeTiming();
        if (path.reference)
          SmoothLuma(images.frame, stage == Stage::kWeighted, true, t.blurCoefficient);
        else
          FastSmoothLuma(ModuleInstance(), images.frame, stage == Stage::kWeighted, true,
                         t.blurCoefficient);
        break;
    }
    benchmark::DoNotOptimize(count);
  }
  ModuleInstance().pool.Stop();
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

// ---- What the machine allows ---------------------------------------------------

// The weighted 5x5 row kernel over a whole frame on each of N threads at
// once, every thread on rows of its own: work that shares nothing, so its
// speed-up from 1 to N threads is the most any threading of the filter can
// reach on this machine (cores that share execution units, clocks that fall
// as more cores run). Reported per frame: the time of one round over N.
void CeilingCase(benchmark::State& state, Size size, Path path) {
  SetPath(path);
  const KernelTable& kernels = SharedKernelTable(ActiveCpuLevel(ModuleInstance().options));
  const int32_t threads =
      path.threads > 0 ? path.threads : ActiveThreadCount(ModuleInstance().options);
  const int32_t w = size.width, h = size.height;
  StageImages images(size);
  FitWorkBuffers(ModuleInstance().buffers, w, h, w);
  int32_t track[kTrackCount] = {50, 0, 50, 50, 50, 50};
  int32_t check[kCheckCount] = {1, 1, 1, 0, 1, 1, 0};
  const DerivedThresholds t = DeriveThresholds(track, check);
  BuildStrengthMap(images.frame, 0, true, t.flatLimit, ModuleInstance().buffers.blockMap,
                   ModuleInstance().buffers.lineScratch);
  // Shared, read only: the clamped luma and the strength map.
  std::vector<int16_t> luma(static_cast<size_t>(w) * h), strength(luma.size());
  for (size_t i = 0; i < luma.size(); ++i) {
    luma[i] = images.edit[i].y;
    strength[i] = images.scratch[i].y;
  }
  struct Own {
    std::vector<double> asDouble, timesR;  // a ring of 8 rows
    std::vector<int16_t> clamped, out;
  };
  std::vector<Own> own(static_cast<size_t>(threads));
  for (Own& o : own) {
    o.asDouble.resize(8 * static_cast<size_t>(w));
    o.timesR.resize(o.asDouble.size());
    o.clamped.resize(o.asDouble.size());
    o.out.resize(static_cast<size_t>(w));
  }
  auto frame = [&](Own& o) {
    auto load = [&](int32_t r) {
      const size_t slot = static_cast<size_t>(r % 8) * w;
      kernels.clampLumaRow(luma.data() + static_cast<size_t>(r) * w, o.clamped.data() + slot,
                           o.asDouble.data() + slot, o.timesR.data() + slot, w);
    };
    for (int32_t r = 0; r < 2; ++r) load(r);
    for (int32_t r = 0; r < h; ++r) {
      if (r + 2 < h) load(r + 2);
      const int32_t rows[5] = {r, r > 0 ? r - 1 : 1, r + 1 < h ? r + 1 : h - 2, r > 2 ? r - 2 : 2,
                               r + 2 < h - 1 ? r + 2 : h - 3};
      SmoothRowInput in;
      for (int i = 0; i < 5; ++i) {
        const size_t slot = static_cast<size_t>(rows[i] % 8) * w;
        in.rows[i] = o.clamped.data() + slot;
        in.rowsAsDouble[i] = o.asDouble.data() + slot;
        in.rowsTimesR[i] = o.timesR.data() + slot;
      }
      in.strength = strength.data() + static_cast<size_t>(r) * w;
      in.luma = o.out.data();
      in.width = w;
      in.coefficient = t.blurCoefficient;
      kernels.smoothRow[1][1](in);
    }
  };
  for (auto _ : state) {
    std::vector<std::thread> running;
    for (int32_t i = 1; i < threads; ++i) running.emplace_back(frame, std::ref(own[i]));
    frame(own[0]);
    for (std::thread& r : running) r.join();
  }
  // Frames per round: the time of a round counts once per thread.
  state.SetItemsProcessed(state.iterations() * threads * w * h);
  state.counters["frames per round"] = threads;
}

// ---- The table -------------------------------------------------------------

struct Cell {
  double ms = 0;
  double pixels = 0;
};

// Rows of the table by case, cells by path; the fastest repetition counts.
std::vector<std::string> gRows;
std::map<std::string, std::map<std::string, Cell>> gCells;

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const size_t bar = name.find('|');
      const std::string row = name.substr(0, bar);
      const std::string column = name.substr(bar + 1, name.find('/') - bar - 1);
      double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto frames = run.counters.find("frames per round");
      if (frames != run.counters.end() && frames->second.value > 0) ms /= frames->second.value;
      Cell& cell = gCells[row][column];
      if (cell.ms == 0 || ms < cell.ms) cell.ms = ms;
      std::fprintf(stderr, ".");
    }
  }
};

void PrintTable(int32_t allThreads) {
  std::printf("\n%-34s %-10s | %9s %8s | %9s %8s %7s | %9s %7s | %9s %7s\n", "case", "size",
              "ref ms", "Mpx/s", "fast 1T", "Mpx/s", "x ref", "fast 8T", "x 1T", "all", "x 1T");
  std::printf("%-34s %-10s | %18s | %26s | %17s | %6d threads\n", "", "", "", "", "", allThreads);
  for (const std::string& row : gRows) {
    if (gCells.find(row) == gCells.end()) continue;  // filtered out
    const auto& cells = gCells[row];
    const size_t space = row.rfind(' ');
    const std::string name = row.substr(0, space), size = row.substr(space + 1);
    int32_t w = 0, h = 0;
    std::sscanf(size.c_str(), "%dx%d", &w, &h);
    const double mpx = static_cast<double>(w) * h / 1e6;
    auto get = [&](const char* c) {
      auto it = cells.find(c);
      return it == cells.end() ? 0.0 : it->second.ms;
    };
    const double ref = get("reference"), one = get("fast 1T"), eight = get("fast 8T"),
                 all = get("fast all");
    auto rate = [&](double ms) { return ms > 0 ? mpx / (ms / 1e3) : 0.0; };
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf("%-34s %-10s | %9.2f %8.1f | %9.2f %8.1f %6.1fx | %9.2f %6.1fx | %9.2f %6.1fx\n",
                name.c_str(), size.c_str(), ref, rate(ref), one, rate(one), ratio(ref, one), eight,
                ratio(one, eight), all, ratio(one, all));
  }
}

void Register(const std::string& row, const Path& path, benchmark::internal::Benchmark* b,
              bool slow) {
  if (std::find(gRows.begin(), gRows.end(), row) == gRows.end()) gRows.push_back(row);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
  if (path.reference)
    b->Iterations(slow ? 1 : 2);
  else
    b->MinTime(0.2)->Repetitions(3)->ReportAggregatesOnly(false);
}

}  // namespace

int main(int argc, char** argv) {
  const Size sizes[] = {{720, 480}, {1920, 1080}, {3840, 2160}};
  for (const Size& size : sizes) {
    const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
    const bool uhd = size.width == 3840;
    for (const Mode& mode : kModes) {
      // At 3840 x 2160 one case of each mode: the reference takes seconds.
      if (uhd && &mode != &kModes[0] && &mode != &kModes[2]) continue;
      const std::string row = std::string(mode.name) + " " + dims;
      for (const Path& path : kPaths) {
        auto* b = benchmark::RegisterBenchmark((row + "|" + path.column).c_str(), FrameCase, mode,
                                               size, path);
        Register(row, path, b, uhd);
      }
    }
  }
  const Size hd{1920, 1080};
  for (Stage stage : {Stage::kCombs, Stage::kStrength, Stage::kWeighted, Stage::kThreshold}) {
    const std::string row = std::string(kStageNames[static_cast<int>(stage)]) + " 1920x1080";
    for (const Path& path : kPaths) {
      auto* b = benchmark::RegisterBenchmark((row + "|" + path.column).c_str(), StageCase, stage,
                                             hd, path);
      Register(row, path, b, false);
    }
  }
  {
    const std::string row = "machine: unshared weighted rows 1920x1080";
    for (const Path& path : kPaths) {
      if (path.reference) continue;
      auto* b =
          benchmark::RegisterBenchmark((row + "|" + path.column).c_str(), CeilingCase, hd, path);
      Register(row, path, b, false);
    }
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  SetThreadCountForHost(0);
  PrintTable(ActiveThreadCount(ModuleInstance().options));
  benchmark::Shutdown();
  return 0;
}
