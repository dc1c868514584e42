// SPDX-License-Identifier: BSD-2-Clause
// The fast path's stages one at a time against the reference stages, on the
// same images: the comb counts and comb maps, the strength map with the
// clamped frame, and the smoothing pass, at every level and several thread
// counts, on random images with strides beyond the width.
#include <gtest/gtest.h>

#include <vector>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "interlace/comb_counters.h"
#include "pipeline/fast_path.h"
#include "smoothing/smooth_luma.h"
#include "strength/strength_map.h"
#include "tests/kernels/row_fixtures.h"
#include "tests/speed/speed_scope.h"

using namespace quorvel;

namespace {

using qvspeed::Random;
using qvspeed::SpeedScope;

// Draws random images over a grid of sizes and parameters, puts each through a reference stage,
// then runs the matching fast stage at every level the CPU has and at several thread counts, and
// wants identical pixels back. Whole buffers are compared, row padding included, so a write beyond
// the width shows up as well as a wrong result. The strength and smoothing stages write into the
// frame's own buffers and so get a fresh copy for each run, while the comb count writes to a
// separate map. A scope object sets level and threads before each fast call and undoes them after
// the comparison.
struct Geometry {
  int32_t width, height, stride;
};

// Sizes below and above the one worth splitting across threads.
constexpr Geometry kGeometries[] = {{1, 1, 1},      {2, 9, 3},       {9, 2, 9},
                                    {5, 7, 8},      {33, 31, 40},    {64, 48, 64},
                                    {250, 11, 256}, {300, 200, 301}, {181, 250, 190}};

// Three leaves a remainder on heights such as 200 or 250, and 0 asks for one thread per core. Each
// entry multiplies the runs of every level and parameter combination below.
constexpr int32_t kStageThreads[] = {1, 3, 0};

// Owns the two pixel buffers that `frame` points into. A plain copy duplicates the vectors but
// keeps the pointers of the object copied from, so whoever copies an Images must point `edit` and
// `scratch` at the copy's own vectors before handing its frame to a stage. `fill` stays in the
// columns between width and stride and in the one extra pixel at the end.
struct Images {
  std::vector<YcPixel> a, b;
  Frame frame{};
  Images(const Geometry& g, YcPixel fill)
      : a(static_cast<size_t>(g.stride) * g.height + 1, fill),
        b(static_cast<size_t>(g.stride) * g.height + 1, fill) {
    frame.edit = a.data();
    frame.scratch = b.data();
    frame.width = g.width;
    frame.height = g.height;
    frame.stride = g.stride;
  }
  // Rows lie a stride apart, not a width: in the 5x7 image with stride 8, row 2, column 3 is
  // element 19.
  YcPixel& edit(int32_t r, int32_t c) { return a[static_cast<size_t>(r) * frame.stride + c]; }
  YcPixel& scratch(int32_t r, int32_t c) { return b[static_cast<size_t>(r) * frame.stride + c]; }
};

// Luma drawn the way `kind` says: 0 full-range noise, 1 comb rows near the
// level, 2 extremes only.
int16_t CombLuma(Random& random, int kind, int32_t r, int32_t level) {
  // For kind 1, a level of 750 gives about 375 on odd rows and -375 on even ones, so neighbouring
  // rows differ by 746 to 754, on both sides of the level. At 40000 the halves are 20000, which
  // still fit in 16 bits.
  switch (kind) {
    case 0:
      return static_cast<int16_t>(random.In(-32768, 32767));
    case 1:
      return static_cast<int16_t>((r % 2 ? level / 2 : -level / 2) + random.In(-2, 2));
    default:
      return random.In(0, 1) ? int16_t{-32768} : int16_t{32767};
  }
}

TEST(StageEquivalence, CombCountsAndMapsMatchTheReference) {
  Random random(3);
  for (const Geometry& g : kGeometries) {
    for (int kind = 0; kind < 3; ++kind) {
      // -3 and 40000 try a negative level and one above any 16-bit luma. For the negative level
      // the luma is drawn as if it were 100, so kind 1 still has alternating rows.
      for (int32_t level : {0, 750, 1500, -3, 40000}) {
        Images images(g, YcPixel{1, 2, 3});
        for (int32_t r = 0; r < g.height; ++r)
          for (int32_t c = 0; c < g.width; ++c)
            images.edit(r, c).y = CombLuma(random, kind, r, level < 0 ? 100 : level);
        std::vector<int16_t> columnA(static_cast<size_t>(g.height)), columnB(columnA.size());
        const CombScratch columns{columnA.data(), columnB.data()};
        for (bool filtered : {true, false}) {
          // Both maps start from the same pixel, one the image does not contain, so a place that
          // one path writes and the other leaves alone makes them differ.
          std::vector<YcPixel> mapA(images.a.size(), YcPixel{7, 8, 9});
          // The reference runs once for each variant, before a SpeedScope changes the options. It
          // needs scratch columns of one value per row; the fast calls are passed none.
          const int32_t expected = filtered ? CountCombs(images.frame, images.frame.edit,
                                                         mapA.data(), true, level, columns)
                                            : CountCombsRaw(images.frame, images.frame.edit,
                                                            mapA.data(), true, level, columns);
          for (CpuLevel cpu : qvspeed::LevelsOfThisCpu()) {
            for (int32_t threads : kStageThreads) {
              SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + ", kind " +
                           std::to_string(kind) + ", level " + std::to_string(level) + ", " +
                           CpuLevelName(cpu) + ", " + std::to_string(threads) + " threads" +
                           (filtered ? "" : ", raw"));
              // Lives to the end of the loop body, so its destructor stops the pool and the next
              // combination starts from the default options.
              SpeedScope scope(cpu, threads);
              std::vector<YcPixel> mapB(images.a.size(), YcPixel{7, 8, 9});
              // A call that reported success without storing a count would leave -1, which cannot
              // pass for a count of zero.
              int32_t count = -1;
              ASSERT_TRUE(filtered
                              ? FastCountCombs(ModuleInstance(), images.frame, images.frame.edit,
                                               mapB.data(), true, level, &count)
                              : FastCountCombsRaw(ModuleInstance(), images.frame, images.frame.edit,
                                                  mapB.data(), true, level, &count));
              EXPECT_EQ(count, expected);
              EXPECT_TRUE(mapB == mapA);
              // Without the comb map nothing of it is written.
              std::vector<YcPixel> untouched(images.a.size(), YcPixel{7, 8, 9});
              ASSERT_TRUE(FastCountCombs(ModuleInstance(), images.frame, images.frame.edit,
                                         untouched.data(), false, level, &count));
              EXPECT_TRUE(untouched == std::vector<YcPixel>(images.a.size(), YcPixel{7, 8, 9}));
            }
          }
        }
      }
    }
  }
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(StageEquivalence, StrengthMapsMatchTheReference) {
  Random random(5);
  for (const Geometry& g : kGeometries) {
    for (int32_t range : {0, 1, 2}) {
      for (bool skin : {true, false}) {
        for (float flatLimit : {0.0f, 10.0f, 16.0f, 16.2f}) {
          // The loops below draw only the first `width` pixels of each row over this fill. On the
          // 300x200 size the luma can run from -360 at the top left to 6431 at the bottom right.
          Images source(g, YcPixel{-77, 66, -55});
          // Smooth luma with grain, some of it beyond the clamp, chroma about
          // the skin bounds.
          for (int32_t r = 0; r < g.height; ++r)
            for (int32_t c = 0; c < g.width; ++c)
              source.edit(r, c) =
                  YcPixel{static_cast<int16_t>(20 * r + 9 * c - 300 + random.In(-60, 60)),
                          static_cast<int16_t>(random.In(-700, 300)),
                          static_cast<int16_t>(random.In(-60, 620))};
          // The reference works in place. Without the two pointer lines below it would write into
          // `source`, and the fast runs would start from a frame already clamped.
          Images expected = source;
          expected.frame.edit = expected.a.data();
          expected.frame.scratch = expected.b.data();
          std::vector<int16_t> blockMap(expected.a.size()), line(860 + g.width + g.height);
          BuildStrengthMap(expected.frame, range, skin, flatLimit, blockMap.data(), line.data());
          for (CpuLevel cpu : qvspeed::LevelsOfThisCpu()) {
            for (int32_t threads : kStageThreads) {
              SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + ", range " +
                           std::to_string(range) + ", skin " + std::to_string(skin) + ", limit " +
                           std::to_string(flatLimit) + ", " + CpuLevelName(cpu) + ", " +
                           std::to_string(threads) + " threads");
              SpeedScope scope(cpu, threads);
              // Copied anew each time, since reusing one copy would feed a run the clamped output
              // of the run before.
              Images fast = source;
              fast.frame.edit = fast.a.data();
              fast.frame.scratch = fast.b.data();
              ASSERT_TRUE(
                  FastBuildStrengthMap(ModuleInstance(), fast.frame, range, skin, flatLimit));
              EXPECT_TRUE(fast.a == expected.a) << "the clamped frame";
              EXPECT_TRUE(fast.b == expected.b) << "the strength map";
            }
          }
        }
      }
    }
  }
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(StageEquivalence, SmoothingPassesMatchTheReference) {
  Random random(7);
  for (const Geometry& g : kGeometries) {
    for (int mode2 : {0, 1}) {
      for (int ring5 : {0, 1}) {
        for (float coefficient : {0.0f, 0.0625f, 0.3125f, 0.0062499996f, 0.125f, 0.55f}) {
          for (int content : {0, 1}) {
            if (content && !mode2) continue;  // flat steps are the weighted mode's
            // Clamped luma in gentle slopes, strengths of every kind, the
            // largest beyond what the strength map gives.
            Images source(g, YcPixel{11, 22, 33});
            for (int32_t r = 0; r < g.height; ++r)
              for (int32_t c = 0; c < g.width; ++c) {
                // Flat fills (content 1) where the weighted kernels take flat steps.
                const int32_t slope = (r * 37 + c * 11 + random.In(0, 90)) % 4096;
                // Blocks of 13 rows by 41 columns at 700, 1600 or 2500, with an occasional pixel 5
                // higher. At row 13, column 41 the two quotients add up to 2, which gives 2500.
                const int32_t fill =
                    700 + 900 * ((r / 13 + c / 41) % 3) + (random.In(0, 60) ? 0 : 5);
                // The slope wraps at 4096: row 100, column 50 gives 4250 before noise and so 154,
                // which puts a sharp edge among the gentle steps.
                source.edit(r, c) = YcPixel{static_cast<int16_t>(content ? fill : slope),
                                            static_cast<int16_t>(random.In(-2000, 2000)),
                                            static_cast<int16_t>(random.In(-2000, 2000))};
                // About one strength in six is zero or negative; roughly a quarter of the others
                // are drawn from the whole positive 16-bit range. The other two channels of
                // scratch keep the fill, so the comparison also covers what the pass leaves in
                // them.
                source.scratch(r, c).y = static_cast<int16_t>(
                    random.In(0, 5) == 0 ? random.In(-32768, 0)
                                         : random.In(1, random.In(0, 3) ? 8188 : 32767));
              }
            Images expected = source;
            expected.frame.edit = expected.a.data();
            expected.frame.scratch = expected.b.data();
            // The pass takes the strengths from scratch and leaves its result in the same buffer,
            // so the drawn strengths survive only in `source`.
            SmoothLuma(expected.frame, mode2, ring5, coefficient);
            for (CpuLevel cpu : qvspeed::LevelsOfThisCpu()) {
              for (int32_t threads : kStageThreads) {
                SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + ", mode2 " +
                             std::to_string(mode2) + ", 5x5 " + std::to_string(ring5) +
                             ", coefficient " + std::to_string(coefficient) + ", content " +
                             std::to_string(content) + ", " + CpuLevelName(cpu) + ", " +
                             std::to_string(threads) + " threads");
                SpeedScope scope(cpu, threads);
                Images fast = source;
                fast.frame.edit = fast.a.data();
                fast.frame.scratch = fast.b.data();
                ASSERT_TRUE(
                    FastSmoothLuma(ModuleInstance(), fast.frame, mode2, ring5, coefficient));
                EXPECT_TRUE(fast.b == expected.b);
                // `source` is never handed to a stage, so it still holds the frame as drawn.
                EXPECT_TRUE(fast.a == source.a) << "the frame image is only read";
              }
            }
          }
        }
      }
    }
  }
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

}  // namespace
