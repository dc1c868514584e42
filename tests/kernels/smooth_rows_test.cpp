// SPDX-License-Identifier: BSD-2-Clause
// The smoothing pass's rows against the scalar kernels at every instruction-set
// level this CPU has: random rows and rows at the extremes, every width from 1
// to 33 and a few longer ones, every alignment, and the settings that change
// what a kernel does.
#include "tests/kernels/kernel_test.h"

namespace qvkernels {
namespace {

// ---- Smoothing ----------------------------------------------------------------

// The coefficient of each mode at the sliders' ends, the default, and at 1,
// whose single-precision value sits just below the decimal one.
std::vector<float> Coefficients(bool blurMode2) {
  std::vector<float> coefficients;
  for (int32_t threshold : {0, 1, 37, 50, 100}) {
    int32_t track[kTrackCount] = {threshold, 0, 50, 50, 50, 50};
    int32_t check[kCheckCount] = {1, blurMode2 ? 1 : 0, 1, 0, 1, 1, 0};
    coefficients.push_back(DeriveThresholds(track, check).blurCoefficient);
  }
  return coefficients;
}

TEST_P(KernelTest, SmoothRowsMatchTheScalarKernels) {
  Random random(67);
  for (int mode2 : {0, 1}) {
    for (int ring5 : {0, 1}) {
      for (float coefficient : Coefficients(mode2)) {
        for (int32_t width : KernelWidths()) {
          for (int f = 0; f < 5; ++f) {
            SCOPED_TRACE("mode2 " + std::to_string(mode2) + ", 5x5 " + std::to_string(ring5) +
                         ", coefficient " + std::to_string(coefficient) + ", " +
                         Where(width, f, 0));
            const int32_t shift = f;
            std::vector<GuardedRow<int16_t>> rows;
            std::vector<GuardedRow<double>> rowsAsDouble, rowsTimesR;
            for (int i = 0; i < 5; ++i) {
              // Flat rows around one value, so that most terms are close.
              rows.push_back(f == 4 && i > 0
                                 ? rows[0]
                                 : SampleRow(random, width, shift, kAllFills[f], 0, 4095));
              rowsAsDouble.emplace_back(width, shift, 0.0);
              rowsTimesR.emplace_back(width, shift, 0.0);
              scalar_.pixel.clampLumaRow(rows[i].data(), rows[i].data(), rowsAsDouble[i].data(),
                                         rowsTimesR[i].data(), width);
            }
            // Strengths of every kind: none, low, high, beyond 4096.
            GuardedRow<int16_t> strength(width, shift, kGuard16);
            for (int32_t c = 0; c < width; ++c) {
              const int kind = random.In(0, 5);
              strength[c] = static_cast<int16_t>(kind == 0   ? random.In(-100, 0)
                                                 : kind == 1 ? random.In(1, 8)
                                                 : kind == 2 ? random.In(4090, 8188)
                                                             : random.In(1, 4095));
            }
            GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
            SmoothRowInput in{};
            for (int i = 0; i < 5; ++i) {
              in.rows[i] = rows[i].data();
              in.rowsAsDouble[i] = rowsAsDouble[i].data();
              in.rowsTimesR[i] = rowsTimesR[i].data();
            }
            in.strength = strength.data();
            in.width = width;
            in.coefficient = coefficient;
            in.luma = outA.data();
            scalar_.smooth.smoothRow[mode2][ring5](in);
            in.luma = outB.data();
            fast_.smooth.smoothRow[mode2][ring5](in);
            EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
            EXPECT_TRUE(outB.GuardsIntact());
          }
        }
      }
    }
  }
}

// Flat areas as a cartoon has them: runs of one luma across all five rows,
// some long enough to fill whole steps of the widest kernels, broken by
// edges, by single odd pixels and by rows of their own; the weighted kernels
// take their flat steps' sums from the luma alone.
TEST_P(KernelTest, SmoothRowsMatchTheScalarKernelsInFlatAreas) {
  Random random(71);
  std::vector<float> coefficients = Coefficients(true);
  coefficients.insert(coefficients.end(), {0.0625f, 0.5f, 1.0f, 3.0f});
  for (int ring5 : {0, 1}) {
    for (float coefficient : coefficients) {
      for (int32_t width : {24, 27, 40, 64, 100, 257, 1000}) {
        for (int trial = 0; trial < 4; ++trial) {
          SCOPED_TRACE("5x5 " + std::to_string(ring5) + ", coefficient " +
                       std::to_string(coefficient) + ", " + Where(width, 0, trial));
          const int32_t shift = trial;
          GuardedRow<int16_t> base(width, shift, 0);
          for (int32_t c = 0; c < width;) {
            // After trial 0 the first run covers two whole steps of every
            // level (32 pixels at most), which the widest takes at once.
            const int32_t run = std::min<int32_t>(
                width - c, c == 0 && trial > 0 ? 52 : random.In(1, trial == 0 ? 8 : 90));
            const auto luma = static_cast<int16_t>(random.In(0, 3) == 0 ? random.In(0, 4095)
                                                                        : 1000 + random.In(0, 2));
            for (int32_t i = 0; i < run; ++i) base[c + i] = luma;
            c += run;
          }
          std::vector<GuardedRow<int16_t>> rows;
          std::vector<GuardedRow<double>> rowsAsDouble, rowsTimesR;
          for (int i = 0; i < 5; ++i) {
            rows.push_back(base);
            if (trial == 3 && i == 4)  // a row of its own below
              for (int32_t c = 0; c < width; ++c) rows[i][c] = static_cast<int16_t>(c % 4096);
            if (random.In(0, 1))  // an odd pixel
              rows[i][random.In(0, width - 1)] = static_cast<int16_t>(random.In(-50, 4200));
            rowsAsDouble.emplace_back(width, shift, 0.0);
            rowsTimesR.emplace_back(width, shift, 0.0);
            scalar_.pixel.clampLumaRow(rows[i].data(), rows[i].data(), rowsAsDouble[i].data(),
                                       rowsTimesR[i].data(), width);
          }
          GuardedRow<int16_t> strength(width, shift, kGuard16);
          for (int32_t c = 0; c < width; ++c)
            strength[c] =
                static_cast<int16_t>(random.In(0, 7) == 0 ? random.In(-5, 0) : random.In(1, 8188));
          GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
          SmoothRowInput in{};
          for (int i = 0; i < 5; ++i) {
            in.rows[i] = rows[i].data();
            in.rowsAsDouble[i] = rowsAsDouble[i].data();
            in.rowsTimesR[i] = rowsTimesR[i].data();
          }
          in.strength = strength.data();
          in.width = width;
          in.coefficient = coefficient;
          in.luma = outA.data();
          scalar_.smooth.smoothRow[1][ring5](in);
          in.luma = outB.data();
          fast_.smooth.smoothRow[1][ring5](in);
          EXPECT_EQ(std::memcmp(outA.data(), outB.data(), width * sizeof(int16_t)), 0);
          EXPECT_TRUE(outB.GuardsIntact());
        }
      }
    }
  }
}

// Rows whose steps change kind along the row: every vector step of a level
// weighted, or some of them skipped (no positive strength), flat, or
// moved back at the row's end, so that what a step takes over from the step
// before it is tried after every kind of step. A case gives each row's luma
// and the strength along the row.
struct StepCase {
  const char* name;
  void (*luma)(Random& random, int32_t width, int16_t* rows[5]);
  void (*strength)(Random& random, int32_t width, int16_t* strength);
};

void Noise(Random& random, int32_t width, int16_t* rows[5]) {
  for (int i = 0; i < 5; ++i)
    for (int32_t c = 0; c < width; ++c) rows[i][c] = static_cast<int16_t>(random.In(0, 4095));
}
// Runs of one luma in all five rows, 1 to 60 pixels long, between runs of
// noise.
void FlatRuns(Random& random, int32_t width, int16_t* rows[5]) {
  Noise(random, width, rows);
  for (int32_t c = 0; c < width;) {
    const int32_t run = std::min<int32_t>(width - c, random.In(1, 60));
    const auto value = static_cast<int16_t>(random.In(0, 4095));
    for (int i = 0; i < 5; ++i) std::fill(rows[i] + c, rows[i] + c + run, value);
    c += run + random.In(1, 12);
  }
}
// 0 and 4095 in turn, each row a column on: the largest differences, where
// a weight taken from the wrong pair is off by a factor of 10^14.
void Extremes(Random&, int32_t width, int16_t* rows[5]) {
  for (int i = 0; i < 5; ++i)
    for (int32_t c = 0; c < width; ++c) rows[i][c] = static_cast<int16_t>((c + i) % 2 ? 4095 : 0);
}
void Positive(Random& random, int32_t width, int16_t* s) {
  for (int32_t c = 0; c < width; ++c) s[c] = static_cast<int16_t>(random.In(1, 8188));
}
// Runs of 1 to 40 pixels, all positive or all 0 and below in turn.
void Runs(Random& random, int32_t width, int16_t* s) {
  bool on = random.In(0, 1) == 0;
  for (int32_t c = 0; c < width; on = !on) {
    const int32_t run = std::min<int32_t>(width - c, random.In(1, 40));
    for (int32_t i = 0; i < run; ++i)
      s[c + i] = static_cast<int16_t>(on ? random.In(1, 8188) : random.In(-3, 0));
    c += run;
  }
}
// One pixel of no strength in every 37, so that it falls on every lane of
// a step in turn.
void Holes(Random& random, int32_t width, int16_t* s) {
  Positive(random, width, s);
  for (int32_t c = random.In(0, 36); c < width; c += 37) s[c] = 0;
}

TEST_P(KernelTest, WeightedRowsMatchTheScalarKernelsAcrossStepsOfEveryKind) {
  const StepCase cases[] = {
      {"noise, every strength positive", Noise, Positive},
      {"noise, runs of no strength", Noise, Runs},
      {"flat runs between noise", FlatRuns, Positive},
      {"flat runs, runs of no strength", FlatRuns, Runs},
      {"extremes, every strength positive", Extremes, Positive},
      {"extremes, single pixels of no strength", Extremes, Holes},
  };
  std::vector<float> coefficients = Coefficients(true);
  coefficients.insert(coefficients.end(), {0.1f, 3.0f});
  std::vector<int32_t> widths;
  for (int32_t w = 4; w <= 52; ++w) widths.push_back(w);
  widths.insert(widths.end(), {97, 98, 255, 1000, 1921});
  Random random(73);
  for (const StepCase& k : cases) {
    for (int ring5 : {0, 1}) {
      for (float coefficient : coefficients) {
        for (int32_t width : widths) {
          const int32_t shift = static_cast<int32_t>(width % 4);
          SCOPED_TRACE(std::string(k.name) + ", 5x5 " + std::to_string(ring5) + ", coefficient " +
                       std::to_string(coefficient) + ", " + Where(width, 0, 0));
          std::vector<GuardedRow<int16_t>> rows;
          std::vector<GuardedRow<double>> rowsAsDouble, rowsTimesR;
          int16_t* at[5];
          for (int i = 0; i < 5; ++i) {
            rows.emplace_back(width, shift, kGuard16);
            at[i] = rows[i].data();
          }
          k.luma(random, width, at);
          GuardedRow<int16_t> strength(width, shift, kGuard16);
          k.strength(random, width, strength.data());
          SmoothRowInput in{};
          for (int i = 0; i < 5; ++i) {
            rowsAsDouble.emplace_back(width, shift, 0.0);
            rowsTimesR.emplace_back(width, shift, 0.0);
          }
          for (int i = 0; i < 5; ++i) {
            scalar_.pixel.clampLumaRow(rows[i].data(), rows[i].data(), rowsAsDouble[i].data(),
                                       rowsTimesR[i].data(), width);
            in.rows[i] = rows[i].data();
            in.rowsAsDouble[i] = rowsAsDouble[i].data();
            in.rowsTimesR[i] = rowsTimesR[i].data();
          }
          in.strength = strength.data();
          in.width = width;
          in.coefficient = coefficient;
          GuardedRow<int16_t> outA(width, shift, kGuard16), outB(width, shift, kGuard16);
          in.luma = outA.data();
          scalar_.smooth.smoothRow[1][ring5](in);
          in.luma = outB.data();
          fast_.smooth.smoothRow[1][ring5](in);
          for (int32_t c = 0; c < width; ++c)
            if (outA[c] != outB[c]) {
              ADD_FAILURE() << "column " << c << ": " << outB[c] << ", the scalar kernel "
                            << outA[c];
              break;
            }
          EXPECT_TRUE(outB.GuardsIntact());
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvkernels
