// SPDX-License-Identifier: BSD-2-Clause
// The time of one 1920 x 1080 frame through quorvel_filter, in place, at 1,
// 2, 4 and all threads: 8-bit 4:2:0 planar (I420) and semi-planar (NV12), the
// pictures a live source hands over. The OBS filter's default thread count
// is the smallest of these that keeps a frame well inside a 60 fps budget
// while leaving cores to the encoder. A layout the library does not take is
// reported as skipped. Then several contexts filtering a frame each at
// once, each on a caller of its own, as hosts that run frames side by side
// do: the time of a round, every context's frame done.
#include <benchmark/benchmark.h>
#include <quorvel/quorvel.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/random.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Limited-range 8-bit luma: flat stretches with grain and edges between
// them, a skin-toned and a neutral stretch of chroma.
struct Picture {
  std::vector<uint8_t> luma, chroma[2];
  QuorvelPicture p{};
  explicit Picture(int layout) {
    qvtest::Random random(7);
    luma.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        const int level = 40 + ((r / 40) * 5 + (c / 60) * 3) % 9 * 20;
        luma[static_cast<size_t>(r) * kWidth + c] = static_cast<uint8_t>(level + random.In(-4, 4));
      }
    const size_t cw = kWidth / 2, ch = kHeight / 2;
    p.width = kWidth, p.height = kHeight, p.bit_depth = 8, p.layout = layout;
    p.data[0] = luma.data();
    p.stride[0] = kWidth;
    if (layout == QUORVEL_NV12) {
      chroma[0].resize(cw * 2 * ch);
      for (size_t i = 0; i < chroma[0].size(); ++i)
        chroma[0][i] = static_cast<uint8_t>(i % 2 ? 152 : 108);
      p.data[1] = chroma[0].data();
      p.stride[1] = static_cast<ptrdiff_t>(cw * 2);
    } else {
      for (int i = 0; i < 2; ++i) {
        chroma[i].assign(cw * ch, static_cast<uint8_t>(i ? 152 : 108));
        p.data[1 + i] = chroma[i].data();
        p.stride[1 + i] = static_cast<ptrdiff_t>(cw);
      }
    }
  }
};

void Frame(benchmark::State& state, int layout, int threads) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = threads;
  QuorvelContext* ctx = nullptr;
  if (quorvel_open(&ctx, &s) != QUORVEL_OK) {
    state.SkipWithError("quorvel_open failed");
    return;
  }
  Picture picture(layout);
  if (quorvel_filter(ctx, &picture.p, &picture.p) != QUORVEL_OK) {
    quorvel_close(&ctx);
    state.SkipWithError("the library does not take this layout");
    return;
  }
  for (auto _ : state) {
    // The same input every frame, as a live source's frames are alike.
    state.PauseTiming();
    Picture fresh(layout);
    state.ResumeTiming();
    benchmark::DoNotOptimize(quorvel_filter(ctx, &fresh.p, &fresh.p));
  }
  quorvel_close(&ctx);
}

void ContextsAtOnce(benchmark::State& state, int contexts, int threads) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = threads;
  std::vector<QuorvelContext*> ctx(static_cast<size_t>(contexts), nullptr);
  std::vector<std::unique_ptr<Picture>> pictures;
  const Picture source(QUORVEL_420);
  for (QuorvelContext*& c : ctx) {
    if (quorvel_open(&c, &s) != QUORVEL_OK) {
      state.SkipWithError("quorvel_open failed");
      break;
    }
    pictures.push_back(std::make_unique<Picture>(QUORVEL_420));
  }
  // Each caller copies the same input in before its frame, so every round
  // filters the same pictures.
  auto filter = [&](size_t i) {
    Picture& picture = *pictures[i];
    std::memcpy(picture.luma.data(), source.luma.data(), source.luma.size());
    benchmark::DoNotOptimize(quorvel_filter(ctx[i], &picture.p, &picture.p));
  };
  if (pictures.size() == ctx.size()) {
    for (auto _ : state) {
      std::vector<std::thread> callers;
      for (size_t i = 1; i < ctx.size(); ++i) callers.emplace_back(filter, i);
      filter(0);
      for (std::thread& caller : callers) caller.join();
    }
    state.SetItemsProcessed(state.iterations() * contexts);
  }
  for (QuorvelContext*& c : ctx) quorvel_close(&c);
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, layout] :
       {std::pair<const char*, int>{"I420", QUORVEL_420}, {"NV12", QUORVEL_NV12}}) {
    for (int threads : {1, 2, 4, 0}) {
      const std::string label = std::string("1920x1080 ") + name + "/" +
                                (threads ? std::to_string(threads) + " threads" : "all threads");
      benchmark::RegisterBenchmark(
          label.c_str(),
          [layout = layout, threads](benchmark::State& st) { Frame(st, layout, threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  // All threads each, and the command's split of 8 and 15 threads.
  for (const auto& [contexts, threads] :
       {std::pair<int, int>{2, 0}, {4, 0}, {15, 0}, {4, 2}, {4, 4}}) {
    const std::string label =
        "1920x1080 I420/" + std::to_string(contexts) + " contexts at once, " +
        (threads ? std::to_string(threads) + " threads each" : "all threads each");
    benchmark::RegisterBenchmark(label.c_str(),
                                 [contexts = contexts, threads = threads](benchmark::State& st) {
                                   ContextsAtOnce(st, contexts, threads);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
