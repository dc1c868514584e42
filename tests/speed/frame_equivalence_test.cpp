// SPDX-License-Identifier: BSD-2-Clause
// Whole frames through the development host: the fast path at every
// instruction-set level this CPU has and at 1, 2, 3, 7 and all threads,
// against the reference stages. Both images are compared after every frame,
// the samples beyond the width included: the result, and what the host gets
// back as its scratch image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/demo_frame.h"
#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "tests/kernels/row_fixtures.h"
#include "tests/speed/speed_scope.h"

using namespace quorvel;

namespace {

using devhost::Image;
using qvspeed::Random;
using qvspeed::SpeedScope;

constexpr YcPixel kSentinel = {0x5A5A, -0x2345, 0x3C3C};

struct SampleFrame {
  Image image;
  int32_t stride;
};

// The images as the host holds them after each frame of a sequence.
struct Run {
  std::vector<std::vector<YcPixel>> results, others;
};

struct Step {
  const SampleFrame* frame;
  const char* options;
  int32_t isSaving;
};

Run RunSequence(const std::vector<Step>& steps) {
  devhost::DevHost host;
  Run run;
  bool started = false;
  for (const Step& step : steps) {
    devhost::Settings settings = devhost::DefaultSettings();
    const auto error = devhost::ApplySettingOptions(settings, step.options);
    EXPECT_FALSE(error) << *error;
    host.SetSettings(settings);
    host.SetIsSavingAnswer(step.isSaving);
    if (!started) {
      host.Start();
      started = true;
    } else {
      host.Update();
    }
    const Image& in = step.frame->image;
    const size_t size = static_cast<size_t>(step.frame->stride) * in.height;
    std::vector<YcPixel> a(size, kSentinel), b(size, kSentinel);
    for (int32_t r = 0; r < in.height; ++r)
      for (int32_t c = 0; c < in.width; ++c)
        a[static_cast<size_t>(r) * step.frame->stride + c] = in.at(r, c);
    const YcPixel* result =
        host.RunFrameInPlace(a.data(), b.data(), in.width, in.height, step.frame->stride);
    run.results.push_back(result == a.data() ? a : b);
    run.others.push_back(result == a.data() ? b : a);
  }
  return run;
}

// The first pixel where two runs differ, for the failure message.
std::string FirstDifference(const std::vector<YcPixel>& a, const std::vector<YcPixel>& b,
                            int32_t stride) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i]))
      return "row " + std::to_string(i / stride) + ", column " + std::to_string(i % stride) + ": " +
             std::to_string(a[i].y) + "/" + std::to_string(a[i].cb) + "/" +
             std::to_string(a[i].cr) + " against " + std::to_string(b[i].y) + "/" +
             std::to_string(b[i].cb) + "/" + std::to_string(b[i].cr);
  return "none";
}

void ExpectSameRuns(const std::vector<Step>& steps) {
  Run reference;
  {
    SpeedScope scope;
    reference = RunSequence(steps);
  }
  for (CpuLevel level : qvspeed::LevelsOfThisCpu()) {
    for (int32_t threads : qvspeed::kThreadCounts) {
      SpeedScope scope(level, threads);
      const Run fast = RunSequence(steps);
      for (size_t f = 0; f < steps.size(); ++f) {
        const int32_t stride = steps[f].frame->stride;
        EXPECT_TRUE(fast.results[f] == reference.results[f])
            << CpuLevelName(level) << ", " << threads << " threads, frame " << f << " ("
            << steps[f].options << "): result differs at "
            << FirstDifference(fast.results[f], reference.results[f], stride);
        EXPECT_TRUE(fast.others[f] == reference.others[f])
            << CpuLevelName(level) << ", " << threads << " threads, frame " << f << " ("
            << steps[f].options << "): the other image differs at "
            << FirstDifference(fast.others[f], reference.others[f], stride);
      }
    }
  }
}

SampleFrame NoiseFrame(int32_t w, int32_t h, int32_t stride, uint32_t seed, int32_t lo,
                       int32_t hi) {
  Random random(seed);
  SampleFrame f{Image(w, h), stride};
  for (YcPixel& p : f.image.pixels)
    p = YcPixel{static_cast<int16_t>(random.In(lo, hi)), static_cast<int16_t>(random.In(-700, 300)),
                static_cast<int16_t>(random.In(-60, 620))};
  return f;
}

// Gradients, grain, a dark corner, a skin patch, detail and, for indexes 10
// to 17, fields half a frame apart: a frame the strength map covers as a
// real one.
SampleFrame DemoFrame(int32_t index, int32_t w, int32_t h, int32_t stride) {
  return SampleFrame{quorvel::GenerateDemoFrame(index, w, h), stride};
}

// Even rows dark and odd rows bright, with some grain: combs everywhere.
SampleFrame CombFrame(int32_t w, int32_t h, int32_t stride, uint32_t seed) {
  Random random(seed);
  SampleFrame f{Image(w, h), stride};
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      f.image.at(r, c) =
          YcPixel{static_cast<int16_t>((r % 2 ? 3600 : 300) + random.In(-40, 40)), 0, 0};
  return f;
}

// Luma at the ends of its range and far beyond it, before the clamp.
SampleFrame ExtremeFrame(int32_t w, int32_t h, int32_t stride, uint32_t seed) {
  Random random(seed);
  static constexpr int16_t kValues[] = {-32768, -1, 0, 1, 4094, 4095, 4096, 32767};
  SampleFrame f{Image(w, h), stride};
  for (YcPixel& p : f.image.pixels)
    p = YcPixel{kValues[random.In(0, 7)], static_cast<int16_t>(random.In(0, 1) ? -32768 : 32767),
                static_cast<int16_t>(random.In(-50, 50))};
  return f;
}

// Flat fills of a few lumas with dark outlines and no grain, as a cartoon
// has them: the weighted kernels' flat steps.
SampleFrame CartoonFrame(int32_t w, int32_t h, int32_t stride) {
  SampleFrame f{Image(w, h), stride};
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int32_t dx = c - w / 2, dy = r - h / 2;
      const int32_t d2 = dx * dx + dy * dy, radius = h / 3;
      const bool outline = d2 >= (radius - 3) * (radius - 3) && d2 < radius * radius;
      const int16_t luma = outline                ? 200
                           : d2 < radius * radius ? 2600
                           : r < h / 2            ? static_cast<int16_t>(1800 + 40 * (r / 20))
                                                  : 900;
      f.image.at(r, c) =
          YcPixel{luma, static_cast<int16_t>(d2 < radius * radius ? -300 : 200), 100};
    }
  return f;
}

// Settings that change which stages run and what the kernels do.
constexpr const char* kSettings[] = {
    "",
    "--blur-mode2=0",
    "--blur5x5=0",
    "--blur-mode2=0 --blur5x5=0",
    "--blur-threshold=1",
    "--blur-threshold=100 --blur-mode2=0",
    "--blur-threshold=0",
    "--low-diff-range=1 --skin-protect=0",
    "--low-diff-range=2 --low-diff-threshold=100",
    "--low-diff-threshold=0",
    "--show-strength=1",
    "--interlace=0",
    "--interlace-two-pass=0 --interlace-count=0",
    "--interlace-level=0 --interlace-count2=0",
    "--show-interlace=1",
    "--show-interlace=1 --interlace-count=0 --interlace-two-pass=0",
};

TEST(FrameEquivalence, DemoFramesInEveryModeMatchTheReference) {
  // Large enough to be split across threads; index 12 is interlaced.
  const SampleFrame progressive = DemoFrame(4, 330, 202, 345);
  const SampleFrame interlaced = DemoFrame(12, 330, 202, 330);
  std::vector<Step> steps;
  for (const char* options : kSettings) {
    steps.push_back({&progressive, options, 1});
    steps.push_back({&interlaced, options, 0});
  }
  ExpectSameRuns(steps);
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(FrameEquivalence, NoiseCombsAndExtremesMatchTheReference) {
  const SampleFrame noise = NoiseFrame(257, 131, 270, 5, 0, 4095);
  const SampleFrame wild = NoiseFrame(200, 170, 203, 6, -32768, 32767);
  const SampleFrame combs = CombFrame(241, 150, 241, 7);
  const SampleFrame extremes = ExtremeFrame(190, 180, 199, 8);
  std::vector<Step> steps;
  for (const SampleFrame* f : {&noise, &wild, &combs, &extremes})
    for (const char* options : {"", "--blur-mode2=0", "--show-strength=1", "--show-interlace=1",
                                "--interlace-level=0 --interlace-count=0"})
      steps.push_back({f, options, 0});
  ExpectSameRuns(steps);
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(FrameEquivalence, CartoonFramesMatchTheReference) {
  const SampleFrame cartoon = CartoonFrame(301, 180, 310);
  std::vector<Step> steps;
  for (const char* options : {"", "--blur5x5=0", "--blur-threshold=1", "--blur-threshold=100",
                              "--blur-mode2=0", "--skin-protect=0"})
    steps.push_back({&cartoon, options, 0});
  ExpectSameRuns(steps);
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(FrameEquivalence, SmallAndOddFramesMatchTheReference) {
  // Every size where a border rule, a block remainder or a kernel tail
  // changes: from one pixel up, odd and even, with strides beyond the width.
  std::vector<SampleFrame> frames;
  int seed = 100;
  for (int32_t h : {1, 2, 3, 4, 5, 7, 9, 17})
    for (int32_t w : {1, 2, 3, 4, 5, 6, 11, 13, 17, 23, 33})
      frames.push_back(seed % 2 ? NoiseFrame(w, h, w + seed % 3, seed, 0, 4095)
                                : DemoFrame(seed % 24, w, h, w + 1));
  std::vector<Step> steps;
  for (size_t i = 0; i < frames.size(); ++i)
    steps.push_back({&frames[i], kSettings[i % std::size(kSettings)], static_cast<int32_t>(i % 2)});
  ExpectSameRuns(steps);
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(FrameEquivalence, FramesOfChangingSizeInOneRunMatchTheReference) {
  // The fast path's buffers grow with the frame and are kept: a larger frame
  // after smaller ones, and a smaller one after it, reuse them.
  const SampleFrame a = DemoFrame(3, 64, 40, 64);
  const SampleFrame b = DemoFrame(13, 420, 260, 431);
  const SampleFrame c = NoiseFrame(37, 300, 40, 9, -100, 4200);
  const SampleFrame d = DemoFrame(20, 600, 90, 600);
  ExpectSameRuns({{&a, "", 1},
                  {&b, "", 1},
                  {&c, "--blur-mode2=0", 1},
                  {&d, "--low-diff-range=1", 1},
                  {&a, "--low-diff-threshold=81", 1},
                  {&b, "--low-diff-threshold=80 --show-strength=1", 1}});
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

}  // namespace

// A host may hand over sliders outside their ranges. Negative blur
// coefficients give negative weights and quotients far outside the luma
// range, which every path stores as their low 16 bits.
TEST(FrameEquivalence, SlidersOutsideTheirRangesMatchTheReference) {
  const SampleFrame noise = NoiseFrame(64, 48, 70, 5, 0, 4095);
  const SampleFrame demo = DemoFrame(4, 96, 64, 96);
  std::vector<Step> steps;
  for (const char* options :
       {"--blur-threshold=-100", "--blur-threshold=-100 --blur5x5=0", "--blur-threshold=-1",
        "--blur-threshold=-7 --blur-mode2=0", "--blur-threshold=1000", "--blur-threshold=-100000",
        "--blur-threshold=2147483647 --blur-mode2=0"}) {
    steps.push_back({&noise, options, 1});
    steps.push_back({&demo, options, 1});
  }
  ExpectSameRuns(steps);
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}
