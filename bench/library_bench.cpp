// SPDX-License-Identifier: BSD-2-Clause
// The library as its callers use it, 1920 x 1080 frames:
//   - the module's frame on the filter's own samples (the development host)
//     beside quorvel_filter_yc, which should cost the same;
//   - quorvel_filter on 8-bit and 10-bit 4:2:0 pictures, into another
//     picture and in place, which adds the conversions both ways, and on
//     NV12, P010 and RGBA pictures of the same frame; and the same pictures
//     converted whole into an image of the filter's samples and back, as
//     the diagnostic views go, beside them: what reading and writing the
//     picture row by row saves;
//   - two contexts filtering on two threads at once against one context
//     alone, per frame of each: how well independent streams share the
//     machine.
// Each on 1 thread per context and on every core.
#include <benchmark/benchmark.h>
#include <quorvel/quorvel.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "lib/testing.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Flat stretches with a little noise and edges between them, as video has.
std::vector<YcPixel> Frame() {
  qvtest::Random random(11);
  std::vector<YcPixel> frame(static_cast<size_t>(kWidth) * kHeight);
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) {
      const int level = 400 + ((r / 40) * 5 + (c / 60) * 3) % 9 * 400;
      frame[static_cast<size_t>(r) * kWidth + c] =
          YcPixel{static_cast<int16_t>(level + random.In(-15, 15)), 0, 0};
    }
  return frame;
}

// Planes of a 4:2:0 picture with the frame's luma in them; with `layout`
// QUORVEL_NV12 the chroma interleaved in one plane, QUORVEL_RGBA the same
// greys as RGB.
struct Picture {
  std::vector<uint8_t> planes[3];
  QuorvelPicture p{};
  explicit Picture(int bitDepth, int layout = QUORVEL_420) {
    const int bytes = bitDepth > 8 ? 2 : 1;
    const std::vector<YcPixel> frame = Frame();
    planes[0].resize(static_cast<size_t>(kWidth) * kHeight * bytes);
    for (size_t i = 0; i < frame.size(); ++i) {
      const int v = (16 + frame[i].y * 219 / 4096) << (bitDepth - 8);
      planes[0][i * bytes] = static_cast<uint8_t>(v);
      if (bytes == 2) planes[0][i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (int i = 1; i < 3; ++i)
      for (size_t k = 0; k < static_cast<size_t>(kWidth / 2) * (kHeight / 2); ++k) {
        const int v = 128 << (bitDepth - 8);
        planes[i].push_back(static_cast<uint8_t>(v));
        if (bytes == 2) planes[i].push_back(static_cast<uint8_t>(v >> 8));
      }
    p.width = kWidth, p.height = kHeight, p.bit_depth = bitDepth, p.layout = QUORVEL_420;
    for (int i = 0; i < 3; ++i) {
      p.data[i] = planes[i].data();
      p.stride[i] = (i == 0 ? kWidth : kWidth / 2) * bytes;
    }
    if (layout == QUORVEL_NV12) {
      // P010's samples in the high bits; chroma neutral either way, so the
      // two chroma planes side by side are its pairs.
      for (std::vector<uint8_t>& plane : planes)
        for (size_t i = 0; bytes == 2 && i < plane.size(); i += 2) {
          const int v = (plane[i] | plane[i + 1] << 8) << (16 - bitDepth);
          plane[i] = static_cast<uint8_t>(v), plane[i + 1] = static_cast<uint8_t>(v >> 8);
        }
      planes[1].insert(planes[1].end(), planes[2].begin(), planes[2].end());
      planes[2].clear();
      p.layout = QUORVEL_NV12;
      p.data[1] = planes[1].data(), p.data[2] = nullptr;
      p.stride[1] = kWidth * bytes, p.stride[2] = 0;
    } else if (layout == QUORVEL_RGBA) {
      std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
      for (size_t i = 0; i < planes[0].size(); ++i) {
        const uint8_t v = static_cast<uint8_t>((planes[0][i] - 16) * 255 / 219);
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = v;
        rgba[4 * i + 3] = 255;
      }
      planes[0] = std::move(rgba);
      planes[1].clear(), planes[2].clear();
      p.layout = QUORVEL_RGBA;
      p.data[0] = planes[0].data(), p.data[1] = p.data[2] = nullptr;
      p.stride[0] = kWidth * 4, p.stride[1] = p.stride[2] = 0;
    }
  }
};

QuorvelContext* Open(int threads) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = threads;
  QuorvelContext* ctx = nullptr;
  quorvel_open(&ctx, &s);
  return ctx;
}

void ModuleFrame(benchmark::State& state, int threads) {
  SetThreadCountForHost(threads);
  devhost::DevHost host;
  host.SetIsSavingAnswer(1);
  host.Start();
  const std::vector<YcPixel> input = Frame();
  std::vector<YcPixel> a, b(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    a = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(host.RunFrameInPlace(a.data(), b.data(), kWidth, kHeight, kWidth));
  }
  SetThreadCountForHost(0);
}

void FilterYc(benchmark::State& state, int threads) {
  QuorvelContext* ctx = Open(threads);
  const std::vector<YcPixel> input = Frame();
  std::vector<YcPixel> frame;
  for (auto _ : state) {
    state.PauseTiming();
    frame = input;
    state.ResumeTiming();
    quorvel_filter_yc(ctx, &frame[0].y, kWidth, kHeight, kWidth);
  }
  quorvel_close(&ctx);
}

void FilterPicture(benchmark::State& state, int bitDepth, bool inPlace, int threads,
                   int layout = QUORVEL_420, bool throughImage = false) {
  QuorvelContext* ctx = Open(threads);
  SetContextPicturesThroughImageForTesting(ctx, throughImage);
  Picture in(bitDepth, layout), out(bitDepth, layout);
  for (auto _ : state) {
    if (inPlace) {
      state.PauseTiming();
      out = in;
      for (int i = 0; i < 3; ++i)
        out.p.data[i] = out.planes[i].empty() ? nullptr : out.planes[i].data();
      state.ResumeTiming();
      quorvel_filter(ctx, &out.p, &out.p);
    } else {
      quorvel_filter(ctx, &in.p, &out.p);
    }
  }
  quorvel_close(&ctx);
}

// `contexts` streams at once, each on its own thread and context, each
// filtering one frame per round; reported per round.
void Streams(benchmark::State& state, int contexts, int threads) {
  std::vector<QuorvelContext*> ctx;
  std::vector<Picture> in, out;
  for (int i = 0; i < contexts; ++i) {
    ctx.push_back(Open(threads));
    in.emplace_back(8);
    out.emplace_back(8);
  }
  for (auto _ : state) {
    std::vector<std::thread> running;
    for (int i = 1; i < contexts; ++i)
      running.emplace_back([&, i] { quorvel_filter(ctx[i], &in[i].p, &out[i].p); });
    quorvel_filter(ctx[0], &in[0].p, &out[0].p);
    for (std::thread& t : running) t.join();
  }
  for (QuorvelContext*& c : ctx) quorvel_close(&c);
}

}  // namespace

int main(int argc, char** argv) {
  for (int threads : {1, 0}) {
    const std::string t = threads == 1 ? "/1 thread" : "/all cores";
    auto reg = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark((name + t).c_str(), fn)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    };
    reg("module frame, YC", [threads](benchmark::State& s) { ModuleFrame(s, threads); });
    reg("quorvel_filter_yc", [threads](benchmark::State& s) { FilterYc(s, threads); });
    reg("quorvel_filter 8-bit 4:2:0",
        [threads](benchmark::State& s) { FilterPicture(s, 8, false, threads); });
    reg("quorvel_filter 8-bit 4:2:0 in place",
        [threads](benchmark::State& s) { FilterPicture(s, 8, true, threads); });
    reg("quorvel_filter 10-bit 4:2:0",
        [threads](benchmark::State& s) { FilterPicture(s, 10, false, threads); });
    reg("quorvel_filter 8-bit NV12",
        [threads](benchmark::State& s) { FilterPicture(s, 8, false, threads, QUORVEL_NV12); });
    reg("quorvel_filter P010",
        [threads](benchmark::State& s) { FilterPicture(s, 10, false, threads, QUORVEL_NV12); });
    for (const int layout : {QUORVEL_420, QUORVEL_NV12})
      for (const int bits : {8, 10}) {
        const std::string name =
            std::string(layout == QUORVEL_NV12 ? bits == 8 ? "8-bit NV12" : "P010"
                        : bits == 8            ? "8-bit 4:2:0"
                                               : "10-bit 4:2:0");
        reg("quorvel_filter " + name + " through the image",
            [threads, layout, bits](benchmark::State& s) {
              FilterPicture(s, bits, false, threads, layout, true);
            });
      }
    reg("quorvel_filter RGBA",
        [threads](benchmark::State& s) { FilterPicture(s, 8, false, threads, QUORVEL_RGBA); });
    reg("one stream", [threads](benchmark::State& s) { Streams(s, 1, threads); });
    reg("two streams at once", [threads](benchmark::State& s) { Streams(s, 2, threads); });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
