// SPDX-License-Identifier: BSD-2-Clause
// What a frame's filtering depends on besides the sliders: the instruction
// set (never the output), the picture's scan under interlace auto, and the
// findings quorvel_frame_stats reports, the same on every road a frame takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/testing.h"
#include "tests/api/api_support.h"
#include "tests/api/test_frames.h"
#include "tests/random.h"

// Findings compare whole; found by argument lookup, so beside the struct.
static bool operator==(const QuorvelFrameStats& a, const QuorvelFrameStats& b) {
  return a.combs == b.combs && a.even_field_combs == b.even_field_combs &&
         a.interlaced == b.interlaced && a.fields == b.fields;
}

static std::ostream& operator<<(std::ostream& o, const QuorvelFrameStats& s) {
  return o << "{combs " << s.combs << ", even " << s.even_field_combs << ", interlaced "
           << s.interlaced << ", fields " << s.fields << "}";
}

namespace {

QuorvelSettings Defaults() {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  return s;
}

using Frame = std::vector<YcPixel>;

// The frame's own samples filtered on a fresh context.
Frame FilteredYc(const QuorvelSettings& s, const Frame& in, int width, int height) {
  qvapi::Context ctx(s);
  EXPECT_EQ(ctx.status(), QUORVEL_OK);
  Frame frame = in;
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, width, height, width), QUORVEL_OK);
  return frame;
}

QuorvelFrameStats StatsOf(const QuorvelContext* ctx) {
  QuorvelFrameStats stats{-1, -1, -1, -1};
  EXPECT_EQ(quorvel_frame_stats(ctx, &stats), QUORVEL_OK);
  return stats;
}

// ---- Instruction sets ----------------------------------------------------------

// Every level gives the same samples, in both smoothing modes, on a frame
// smoothed as one picture and on one judged interlaced; widths that leave
// every vector kernel a tail.
TEST(CpuLevels, EveryLevelGivesTheSameSamples) {
  constexpr int w = 203, h = 97;
  for (uint32_t seed : {2u, 3u}) {  // odd seeds are combed
    const Frame input = qvapi::TestFrame(w, h, seed);
    for (int blurMode2 : {0, 1}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", blur-mode2 " + std::to_string(blurMode2));
      QuorvelSettings s = Defaults();
      s.blur_mode2 = blurMode2;
      s.cpu = QUORVEL_CPU_SCALAR;
      const Frame scalar = FilteredYc(s, input, w, h);
      ASSERT_FALSE(scalar == input);
      for (int cpu = QUORVEL_CPU_AUTO; cpu <= QUORVEL_CPU_AVX512; ++cpu) {
        s.cpu = cpu;
        EXPECT_TRUE(FilteredYc(s, input, w, h) == scalar) << "cpu " << cpu;
      }
    }
  }
}

// The level reaches the kernels: each level the processor has its own
// table, and a change of settings moves a context from one to another.
TEST(CpuLevels, TheLevelPicksTheKernels) {
  QuorvelSettings s = Defaults();
  s.cpu = QUORVEL_CPU_SCALAR;
  qvapi::Context ctx(s);
  const void* scalar = ctx.get()->instance.kernels;
  s.cpu = QUORVEL_CPU_SSE2;
  ASSERT_EQ(quorvel_set_settings(ctx.get(), &s), QUORVEL_OK);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_NE(ctx.get()->instance.kernels, scalar) << "every x86 processor here has SSE2";
#endif
  s.cpu = QUORVEL_CPU_SCALAR;
  ASSERT_EQ(quorvel_set_settings(ctx.get(), &s), QUORVEL_OK);
  EXPECT_EQ(ctx.get()->instance.kernels, scalar);
}

// ---- Interlace auto and the picture's scan -------------------------------------

// A 4:2:0 8-bit picture: flat blocks with grain, and (combed) every odd row
// far brighter than the rows around it, as a frame woven of two fields.
struct Picture {
  int width, height;
  std::vector<uint8_t> planes[3];

  Picture(int w, int h, uint32_t seed, bool combed) : width(w), height(h) {
    qvtest::Random random(seed);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    planes[0].resize(static_cast<size_t>(w) * h);
    planes[1].resize(static_cast<size_t>(cw) * ch);
    planes[2].resize(static_cast<size_t>(cw) * ch);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        int v = 40 + ((r / 8) * 3 + (c / 8) * 5) % 7 * 20 + random.In(-3, 3);
        if (combed && r % 2 == 1) v += 60;
        planes[0][static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(std::min(v, 235));
      }
    for (size_t i = 0; i < planes[1].size(); ++i) {
      planes[1][i] = static_cast<uint8_t>(128 + random.In(-4, 4));
      planes[2][i] = static_cast<uint8_t>(128 + random.In(-4, 4));
    }
  }
  QuorvelPicture Get(int scan) {
    QuorvelPicture p{};
    p.width = width, p.height = height, p.bit_depth = 8, p.layout = QUORVEL_420;
    p.stride[0] = width, p.stride[1] = p.stride[2] = (width + 1) / 2;
    for (int i = 0; i < 3; ++i) p.data[i] = planes[i].data();
    p.scan = scan;
    return p;
  }
  bool operator==(const Picture& o) const {
    return planes[0] == o.planes[0] && planes[1] == o.planes[1] && planes[2] == o.planes[2];
  }
};

struct Filtered {
  Picture picture;
  QuorvelFrameStats stats;
};

Filtered FilterOn(QuorvelContext* ctx, const Picture& in, int scan) {
  Filtered f{in, {}};
  QuorvelPicture p = f.picture.Get(scan);
  EXPECT_EQ(quorvel_filter(ctx, &p, &p), QUORVEL_OK);
  f.stats = StatsOf(ctx);
  return f;
}

// Interlace auto runs the stage unless the picture says it is progressive;
// on and off never read the scan. One auto context takes each picture's scan
// as it comes.
TEST(InterlaceAuto, FollowsEachPicturesScan) {
  const Picture combed(96, 64, 11, true);
  const std::function<void(QuorvelSettings&)> variants[] = {
      [](QuorvelSettings&) {},
      [](QuorvelSettings& s) { s.show_interlace = 1, s.preview = 1; },
      [](QuorvelSettings& s) { s.interlace_two_pass = 0, s.blur_mode2 = 0; },
  };
  for (size_t v = 0; v < std::size(variants); ++v) {
    SCOPED_TRACE("variant " + std::to_string(v));
    QuorvelSettings s = Defaults();
    variants[v](s);
    auto contextWith = [&](int interlace) {
      QuorvelSettings t = s;
      t.interlace = interlace;
      return std::make_unique<qvapi::Context>(t);
    };
    const auto on = contextWith(QUORVEL_INTERLACE_ON), off = contextWith(QUORVEL_INTERLACE_OFF),
               autoScan = contextWith(QUORVEL_INTERLACE_AUTO);
    const Filtered byOn = FilterOn(on->get(), combed, QUORVEL_SCAN_UNKNOWN);
    const Filtered byOff = FilterOn(off->get(), combed, QUORVEL_SCAN_UNKNOWN);
    ASSERT_FALSE(byOn.picture == byOff.picture) << "the frame must show the stage";
    ASSERT_EQ(byOn.stats.interlaced, 1);
    for (int scan : {QUORVEL_SCAN_PROGRESSIVE, QUORVEL_SCAN_INTERLACED}) {
      EXPECT_TRUE(FilterOn(on->get(), combed, scan).picture == byOn.picture) << scan;
      EXPECT_TRUE(FilterOn(off->get(), combed, scan).picture == byOff.picture) << scan;
    }
    for (int scan : {QUORVEL_SCAN_PROGRESSIVE, QUORVEL_SCAN_INTERLACED, QUORVEL_SCAN_UNKNOWN,
                     QUORVEL_SCAN_PROGRESSIVE}) {
      const Filtered got = FilterOn(autoScan->get(), combed, scan);
      const Filtered& want = scan == QUORVEL_SCAN_PROGRESSIVE ? byOff : byOn;
      EXPECT_TRUE(got.picture == want.picture) << "scan " << scan;
      EXPECT_EQ(got.stats, want.stats) << "scan " << scan;
    }
  }
}

// The filter's own samples carry no scan: auto filters them as on does.
TEST(InterlaceAuto, FilterYcCountsAsUnknownScan) {
  const Frame input = qvapi::TestFrame(96, 64, 5);
  QuorvelSettings s = Defaults();
  s.interlace = QUORVEL_INTERLACE_ON;
  const Frame byOn = FilteredYc(s, input, 96, 64);
  s.interlace = QUORVEL_INTERLACE_OFF;
  ASSERT_FALSE(FilteredYc(s, input, 96, 64) == byOn);
  s.interlace = QUORVEL_INTERLACE_AUTO;
  EXPECT_TRUE(FilteredYc(s, input, 96, 64) == byOn);
}

// ---- The last frame's findings -------------------------------------------------

TEST(FrameStats, RefusedBeforeAnyFrameAndForNulls) {
  qvapi::Context ctx(Defaults());
  QuorvelFrameStats stats{7, 7, 7, 7};
  const QuorvelFrameStats untouched = stats;
  EXPECT_EQ(quorvel_frame_stats(ctx.get(), &stats), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_frame_stats(nullptr, &stats), QUORVEL_EINVAL);
  EXPECT_EQ(stats, untouched);
  Frame frame = qvapi::TestFrame(64, 48, 1);
  ASSERT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, 64, 48, 64), QUORVEL_OK);
  EXPECT_EQ(quorvel_frame_stats(ctx.get(), nullptr), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_frame_stats(nullptr, &stats), QUORVEL_EINVAL);
  EXPECT_EQ(stats, untouched);
  EXPECT_EQ(quorvel_frame_stats(ctx.get(), &stats), QUORVEL_OK);
}

enum class Count { kZero, kPositive, kAtMostLimit, kAboveLimit };

struct StatsCase {
  const char* name;
  bool combed;
  std::function<void(QuorvelSettings&)> settings;
  Count combs, evenFieldCombs;
  int interlaced, fields;
};

// The even field is counted only on a frame judged interlaced with the
// two-pass check on. interlace-level 0: every alternation counts as a comb,
// so the even field's rounding shows as combs there too.
const StatsCase kStatsCases[] = {
    {"combed", true, [](QuorvelSettings&) {}, Count::kAboveLimit, Count::kAtMostLimit, 1, 1},
    {"plain", false, [](QuorvelSettings&) {}, Count::kAtMostLimit, Count::kZero, 0, 0},
    {"combed, interlace off", true, [](QuorvelSettings& s) { s.interlace = 0; }, Count::kZero,
     Count::kZero, 0, 0},
    {"combed, level 0, one pass", true,
     [](QuorvelSettings& s) { s.interlace_level = 0, s.interlace_two_pass = 0; },
     Count::kAboveLimit, Count::kZero, 1, 1},
    {"combed, level 0, two passes that keep the judgement", true,
     [](QuorvelSettings& s) { s.interlace_level = 0, s.interlace_count2 = 100; },
     Count::kAboveLimit, Count::kPositive, 1, 1},
    {"combed, level 0, two passes that withdraw it", true,
     [](QuorvelSettings& s) { s.interlace_level = 0, s.interlace_count2 = 0; }, Count::kAboveLimit,
     Count::kPositive, 0, 0},
    {"combed, interlace view in preview", true,
     [](QuorvelSettings& s) { s.show_interlace = 1, s.preview = 1; }, Count::kAboveLimit,
     Count::kAtMostLimit, 1, 0},
    {"combed, interlace view while saving", true, [](QuorvelSettings& s) { s.show_interlace = 1; },
     Count::kAboveLimit, Count::kAtMostLimit, 1, 1},
    {"plain, interlace view in preview", false,
     [](QuorvelSettings& s) { s.show_interlace = 1, s.preview = 1; }, Count::kAtMostLimit,
     Count::kZero, 0, 0},
    {"combed, strength view", true, [](QuorvelSettings& s) { s.show_strength = 1; },
     Count::kAboveLimit, Count::kAtMostLimit, 1, 1},
};

void ExpectCount(Count expected, int count, int limit, const char* what) {
  switch (expected) {
    case Count::kZero:
      EXPECT_EQ(count, 0) << what;
      break;
    case Count::kPositive:
      EXPECT_GT(count, 0) << what;
      break;
    case Count::kAtMostLimit:
      EXPECT_LE(count, limit) << what;
      break;
    case Count::kAboveLimit:
      EXPECT_GT(count, limit) << what;
      break;
  }
}

struct FrameRun {
  Frame frame;
  QuorvelFrameStats stats;
  bool madeScratch;
};

// One frame on a fresh context; `reference` makes the fast path's buffers
// fail, so that the reference stages filter it.
FrameRun RunCase(const QuorvelSettings& s, const Frame& input, int w, int h, bool reference) {
  qvapi::Context ctx(s);
  EXPECT_EQ(ctx.status(), QUORVEL_OK);
  SetContextFastBufferAllocationFailsForTesting(ctx.get(), reference);
  FrameRun run{input, {}, false};
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), &run.frame[0].y, w, h, w), QUORVEL_OK);
  run.stats = StatsOf(ctx.get());
  run.madeScratch = ctx.get()->scratch.data() != nullptr;
  return run;
}

// Each case's findings, the same from the fast path and the reference stages.
TEST(FrameStats, WhatTheInterlaceStageFoundOnEitherRoad) {
  constexpr int w = 64, h = 48;
  for (const StatsCase& c : kStatsCases) {
    SCOPED_TRACE(c.name);
    QuorvelSettings s = Defaults();
    c.settings(s);
    const Frame input = qvapi::TestFrame(w, h, c.combed ? 1 : 2);
    const FrameRun fast = RunCase(s, input, w, h, false);
    const QuorvelFrameStats& stats = fast.stats;
    SCOPED_TRACE(testing::PrintToString(stats));
    ExpectCount(c.combs, stats.combs, s.interlace_count * 10, "combs");
    ExpectCount(c.evenFieldCombs, stats.even_field_combs, s.interlace_count2 * 170,
                "even-field combs");
    EXPECT_EQ(stats.interlaced, c.interlaced);
    EXPECT_EQ(stats.fields, c.fields);
    const bool view = s.show_interlace == 1 && s.preview == 1;
    EXPECT_EQ(fast.madeScratch, view) << "the fast path filtered the frame";

    const FrameRun reference = RunCase(s, input, w, h, true);
    EXPECT_TRUE(reference.madeScratch) << "the reference stages filtered the frame";
    EXPECT_EQ(reference.stats, fast.stats);
    EXPECT_TRUE(reference.frame == fast.frame);
  }
}

// A frame large enough to be split across threads: the counts are summed
// over the bands, the same as on one thread and on the reference stages.
TEST(FrameStats, TheSameOnOneThreadAndOnFour) {
  constexpr int w = 640, h = 480;
  const Frame input = qvapi::TestFrame(w, h, 9);
  for (const StatsCase& c : {kStatsCases[0], kStatsCases[4], kStatsCases[5]}) {
    SCOPED_TRACE(c.name);
    QuorvelSettings s = Defaults();
    c.settings(s);
    s.threads = 1;
    const FrameRun one = RunCase(s, input, w, h, false);
    ASSERT_GT(one.stats.combs, s.interlace_count * 10);
    s.threads = 4;
    const FrameRun four = RunCase(s, input, w, h, false);
    EXPECT_EQ(four.stats, one.stats);
    EXPECT_TRUE(four.frame == one.frame);
    EXPECT_EQ(RunCase(s, input, w, h, true).stats, one.stats);
  }
}

// The findings are the last filtered frame's: a frame that fails or is
// refused leaves those of the one before.
TEST(FrameStats, AFailedFrameLeavesTheLastFindings) {
  qvapi::Context ctx(Defaults());
  Frame combed = qvapi::TestFrame(64, 48, 1);
  ASSERT_EQ(quorvel_filter_yc(ctx.get(), &combed[0].y, 64, 48, 64), QUORVEL_OK);
  const QuorvelFrameStats afterCombed = StatsOf(ctx.get());
  ASSERT_EQ(afterCombed.interlaced, 1);

  constexpr int w = 1280, h = 720;  // beyond the buffers a context starts with
  Frame large = qvapi::TestFrame(w, h, 2);
  SetContextAllocationFailsForTesting(ctx.get(), true);
  ASSERT_EQ(quorvel_filter_yc(ctx.get(), &large[0].y, w, h, w), QUORVEL_ENOMEM);
  EXPECT_EQ(StatsOf(ctx.get()), afterCombed);
  SetContextAllocationFailsForTesting(ctx.get(), false);
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), &large[0].y, 0, h, w), QUORVEL_EINVAL);
  EXPECT_EQ(StatsOf(ctx.get()), afterCombed);

  ASSERT_EQ(quorvel_filter_yc(ctx.get(), &large[0].y, w, h, w), QUORVEL_OK);
  const QuorvelFrameStats afterPlain = StatsOf(ctx.get());
  EXPECT_EQ(afterPlain.interlaced, 0);
  EXPECT_EQ(afterPlain.fields, 0);
  EXPECT_LT(afterPlain.combs, afterCombed.combs);
}

}  // namespace
