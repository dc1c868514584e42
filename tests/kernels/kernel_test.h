// SPDX-License-Identifier: BSD-2-Clause
// The row-kernel tests' fixture: every instruction-set level this CPU has,
// each against the scalar kernels of its family, sample for sample.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/cpu_features.h"
#include "common/derived_thresholds.h"
#include "devhost/dev_host.h"
#include "pipeline/kernel_table.h"
#include "strength/block_flatness.h"
#include "tests/kernels/row_fixtures.h"

namespace qvkernels {

using namespace quorvel;

using qvspeed::Draw;
using qvspeed::Fill;
using qvspeed::GuardedRow;
using qvspeed::kAllFills;
using qvspeed::KernelWidths;
using qvspeed::Random;

// Tests build their input with the row builders here, run it through scalar_ and fast_, compare
// the two outputs, then check that the samples around the fast one still hold the guard value.
inline constexpr int16_t kGuard16 = 0x5A5A;
// The three samples differ, so one written into another's place in a guard pixel also shows.
inline constexpr YcPixel kGuardPixel = {0x5A5A, -0x2345, 0x3C3C};

// fill is the test's loop index and may run past kAllFills: the pixel test passes 5 for its skin
// rows.
inline std::string Where(int32_t width, int fill, int trial) {
  return "width " + std::to_string(width) + ", fill " + std::to_string(fill) + ", trial " +
         std::to_string(trial);
}

class KernelTest : public testing::TestWithParam<CpuLevel> {
 protected:
  void SetUp() override {
    // The skip returns before the tables are set, and the test body then does not run. The
    // comparison needs CpuLevel to be ordered from least to most capable.
    if (DetectCpuLevel() < GetParam())
      GTEST_SKIP() << "this CPU lacks " << CpuLevelName(GetParam())
                   << "; its kernels are not tried";
    fast_ = KernelTableForLevel(GetParam());
    scalar_ = KernelTableForLevel(CpuLevel::kScalar);
  }

  KernelTable fast_{};
  KernelTable scalar_{};
};

// lo and hi must fit in int16_t, as Draw narrows its result. With 0 and 4095, kFewLevels gives
// 2045 to 2049.
inline GuardedRow<int16_t> SampleRow(Random& random, int32_t width, int32_t shift, Fill fill,
                                     int32_t lo, int32_t hi) {
  GuardedRow<int16_t> row(width, shift, kGuard16);
  for (int32_t c = 0; c < width; ++c) row[c] = Draw(random, fill, lo, hi);
  return row;
}

inline GuardedRow<YcPixel> PixelRow(Random& random, int32_t width, int32_t shift, Fill fill) {
  GuardedRow<YcPixel> row(width, shift, kGuardPixel);
  // Braces evaluate left to right, so a seed gives the same pixels with every compiler.
  for (int32_t c = 0; c < width; ++c)
    row[c] = YcPixel{Draw(random, fill, -32768, 32767), Draw(random, fill, -32768, 32767),
                     Draw(random, fill, -32768, 32767)};
  return row;
}

// As a test name suffix, each level's name must be unique and hold only letters, digits and
// underscores.
inline std::string LevelName(const testing::TestParamInfo<CpuLevel>& info) {
  return CpuLevelName(info.param);
}

}  // namespace qvkernels
