// SPDX-License-Identifier: BSD-2-Clause
// Thresholds derived from the sliders when the host reports a change.
#include "common/derived_thresholds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "devhost/dev_host.h"
#include "host/module_instance.h"
#include "tests/test_support.h"

using namespace quorvel;

namespace {

// Checks the comb level, flat limit and blur coefficient that the module computes from its
// settings. UpdateWith puts an option string into a development host, runs its update and returns
// a copy of the thresholds held by ModuleInstance(), state that outlasts the host and is shared by
// the tests in a process. The table compares exact values; the later tests cover repeated updates,
// a setting changed without an update, and the state before any update.
DerivedThresholds UpdateWith(std::string_view options) {
  devhost::DevHost host;
  host.SetSettings(qvtest::WithOptions(options));
  host.Update();
  return ModuleInstance().thresholds;
}

struct ThresholdCase {
  const char* options;
  int32_t combLevel;
  float flatLimit;
  float blurCoefficient;
};

class DerivedThresholdTest : public testing::TestWithParam<ThresholdCase> {};

TEST_P(DerivedThresholdTest, ExactSinglePrecisionValues) {
  const ThresholdCase& c = GetParam();
  const DerivedThresholds t = UpdateWith(c.options);
  EXPECT_EQ(t.combLevel, c.combLevel);
  // Comparing bit patterns catches an error in the last place, which a tolerance would hide, and
  // tells -0.0 from 0.0.
  EXPECT_EQ(std::bit_cast<uint32_t>(t.flatLimit), std::bit_cast<uint32_t>(c.flatLimit));
  EXPECT_EQ(std::bit_cast<uint32_t>(t.blurCoefficient), std::bit_cast<uint32_t>(c.blurCoefficient))
      << t.blurCoefficient;
}

// The rows fit simple products. With blur threshold 100, 100 x 0.01 x 0.625 = 0.625, and the
// mode-2 factor 0.2 makes it 0.125; low-diff threshold 81 x 0.2 = 16.2; interlace level 100 x 15 =
// 1500.
INSTANTIATE_TEST_SUITE_P(
    Settings, DerivedThresholdTest,
    testing::Values(
        ThresholdCase{"", 750, 10.0f, 0.0625f},
        ThresholdCase{"--blur-mode2=0", 750, 10.0f, 0.3125f},
        ThresholdCase{"--blur-threshold=0", 750, 10.0f, 0.0f},
        ThresholdCase{"--blur-threshold=0 --blur-mode2=0", 750, 10.0f, 0.0f},
        // 1 x 0.01 x 0.625 lies just below 0.00625 in single precision.
        ThresholdCase{"--blur-threshold=1 --blur-mode2=0", 750, 10.0f,
                      std::bit_cast<float>(0x3BCCCCCCu)},
        // Only exactly 1 turns the mode-2 factor on.
        ThresholdCase{"--blur-mode2=2", 750, 10.0f, 0.3125f},
        ThresholdCase{"--blur-threshold=100 --low-diff-threshold=81 --interlace-level=100", 1500,
                      16.2f, 0.125f},
        ThresholdCase{"--low-diff-threshold=80 --interlace-level=0", 0, 16.0f, 0.0625f}));

// Each update must start from the settings, not from the stored result: applying the mode-2 factor
// again would turn 0.0625 into 0.0125.
TEST(DerivedThresholds, SameSettingsTwiceGiveTheSameValues) {
  devhost::DevHost host;
  host.Update();
  // A copy, since a reference would compare the second result with itself.
  const DerivedThresholds first = ModuleInstance().thresholds;
  host.Update();
  EXPECT_EQ(first.blurCoefficient, ModuleInstance().thresholds.blurCoefficient);
  EXPECT_EQ(ModuleInstance().thresholds.blurCoefficient, 0.0625f);
  EXPECT_EQ(first.flatLimit, ModuleInstance().thresholds.flatLimit);
  EXPECT_EQ(first.combLevel, ModuleInstance().thresholds.combLevel);
}

TEST(DerivedThresholds, ModeTwoFactorAppliesOnlyThroughAnUpdate) {
  devhost::DevHost host;
  host.SetCheck(kBlurMode2, 0);
  host.Update();
  host.SetCheck(kBlurMode2, 1);
  // Changing the check box alone leaves the stored coefficient as the last update made it.
  EXPECT_EQ(ModuleInstance().thresholds.blurCoefficient, 0.3125f);
  host.Update();
  EXPECT_EQ(ModuleInstance().thresholds.blurCoefficient, 0.0625f);
}

// The module's thresholds are zero until the first update; a fresh process
// shows it.
TEST(DerivedThresholdsDeathTest, ZeroBeforeTheFirstUpdate) {
  // The threadsafe style runs the binary again for the child, so no earlier test there has updated
  // the module.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit code, so both findings are folded into it. The
  // thresholds are read before a host exists, and the host is then given Init but no Update.
  EXPECT_EXIT(
      {
        const bool zero = ModuleInstance().thresholds.combLevel == 0 &&
                          ModuleInstance().thresholds.flatLimit == 0.0f &&
                          ModuleInstance().thresholds.blurCoefficient == 0.0f;
        // With a flat limit of 0 no block is flat, so nothing is smoothed:
        // the output is the input with its luma clamped.
        devhost::DevHost host;
        host.Init();
        qvtest::Image in = qvtest::NoiseImage(16, 12, 3, 0, 600);
        in.at(0, 0).y = -5;
        qvtest::Image expected = in;
        expected.at(0, 0).y = 0;
        const bool unchanged = host.RunFrame(in) == expected;
        std::exit(zero && unchanged ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
