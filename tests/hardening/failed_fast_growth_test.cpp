// SPDX-License-Identifier: BSD-2-Clause
// When the fast path's own buffers cannot grow for a frame, that frame runs
// the reference stages (same output); the threads started for it stay, and
// later frames the old buffers hold must still only use the scratch those
// buffers have, whatever threads the pool has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "host/module_instance.h"
#include "tests/hardening/frames.h"

using namespace quorvel;

namespace {

using devhost::Image;
using devhost::Settings;
using qvhard::BandTile;
using qvhard::DifferingPixels;

struct FastGrowthCase {
  const char* name;
  const char* settings;  // "--name=value ..." over the defaults
  int32_t isSaving;
};
void PrintTo(const FastGrowthCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedFastGrowth : public testing::TestWithParam<FastGrowthCase> {
 protected:
  // More threads than a frame below the splitting size gets, on any machine.
  void SetUp() override { SetThreadCountForHost(4); }
  void TearDown() override {
    SetFastBufferAllocationFailsForTesting(false);
    SetThreadCountForHost(0);
  }
};

Settings SettingsOf(const FastGrowthCase& c) {
  Settings s = devhost::DefaultSettings();
  const auto error = devhost::ApplySettingOptions(s, c.settings);
  EXPECT_FALSE(error) << *error;
  return s;
}

// Frames before and after the one whose fast buffers cannot grow: below the
// size at which a frame is split across threads, yet in several bands, so
// that a started pool would hand bands to its workers.
constexpr int32_t kSmallWidth = 640, kSmallHeight = 48;
// Split across the threads, within the work buffers' start-up size.
constexpr int32_t kLargeWidth = 720, kLargeHeight = 480;
constexpr int kSmallFramesAfter = 8;

TEST_P(FailedFastGrowth, LaterSmallFramesStayWithinTheirScratch) {
  const FastGrowthCase& c = GetParam();
  const Settings settings = SettingsOf(c);
  const Image small = BandTile(kSmallWidth, kSmallHeight, 3);
  const Image large = BandTile(kLargeWidth, kLargeHeight, 4);
  // Expected frames first: every host's Exit stops the module's one instance.
  Image smallFiltered, largeFiltered;
  {
    devhost::DevHost host;
    host.SetSettings(settings);
    host.SetIsSavingAnswer(c.isSaving);
    host.Start();
    smallFiltered = host.RunFrame(small);
    largeFiltered = host.RunFrame(large);
  }
  ASSERT_GT(DifferingPixels(largeFiltered, large), 0u) << "the filter changes the large frame";

  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(c.isSaving);
  host.Start();
  EXPECT_EQ(DifferingPixels(host.RunFrame(small), smallFiltered), 0u);
  SetFastBufferAllocationFailsForTesting(true);
  EXPECT_EQ(DifferingPixels(host.RunFrame(large), largeFiltered), 0u)
      << "the reference stages filter the frame the fast path could not take";
  for (int i = 0; i < kSmallFramesAfter; ++i)
    EXPECT_EQ(DifferingPixels(host.RunFrame(small), smallFiltered), 0u) << "small frame " << i;
  SetFastBufferAllocationFailsForTesting(false);
  EXPECT_EQ(DifferingPixels(host.RunFrame(large), largeFiltered), 0u);
  EXPECT_EQ(DifferingPixels(host.RunFrame(small), smallFiltered), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FailedFastGrowth,
    testing::Values(FastGrowthCase{"Defaults", "", 1},
                    FastGrowthCase{"InterlaceOnePass", "--interlace-two-pass=0", 1},
                    FastGrowthCase{"InterlaceOff", "--interlace=0 --skin-protect=0", 1},
                    FastGrowthCase{"InterlaceView", "--show-interlace=1", 0},
                    FastGrowthCase{"StrengthView", "--show-strength=1", 1},
                    FastGrowthCase{"Threshold3x3", "--blur-mode2=0 --blur5x5=0", 1}),
    [](const testing::TestParamInfo<FastGrowthCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
