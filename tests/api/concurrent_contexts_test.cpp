// SPDX-License-Identifier: BSD-2-Clause
// Contexts share nothing: two of them with different settings, filtering
// frames on two threads at once, give each what it gives alone, and what the
// module gives for the same frames. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devhost/setting_names.h"
#include "tests/api/api_support.h"
#include "tests/api/test_frames.h"

using namespace quorvel;

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;  // large enough to run on threads
constexpr int kFrames = 12;

std::vector<std::vector<YcPixel>> FilterAll(const QuorvelSettings& s, uint32_t seed) {
  qvapi::Context ctx(s);
  EXPECT_EQ(ctx.status(), QUORVEL_OK);
  std::vector<std::vector<YcPixel>> out;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<YcPixel> frame = qvapi::TestFrame(kWidth, kHeight, seed + f);
    EXPECT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, kWidth, kHeight, kWidth), QUORVEL_OK);
    out.push_back(std::move(frame));
  }
  return out;
}

struct RunSetup {
  const char* options;
  bool preview;
  int threads;
};

QuorvelSettings SettingsOf(const RunSetup& setup) {
  devhost::Settings host = devhost::DefaultSettings();
  EXPECT_FALSE(devhost::ApplySettingOptions(host, setup.options));
  return qvapi::FromHostSettings(host, setup.preview, setup.threads);
}

TEST(ConcurrentContexts, TwoAtOnceEqualEachAlone) {
  const RunSetup a{"--blur-threshold=80 --low-diff-range=1", false, 0};
  const RunSetup b{"--blur-mode2=0 --blur5x5=0 --low-diff-threshold=90 --interlace-count=5", true,
                   3};
  const auto aloneA = FilterAll(SettingsOf(a), 100);
  const auto aloneB = FilterAll(SettingsOf(b), 200);
  std::vector<std::vector<YcPixel>> togetherA, togetherB;
  std::thread ta([&] { togetherA = FilterAll(SettingsOf(a), 100); });
  std::thread tb([&] { togetherB = FilterAll(SettingsOf(b), 200); });
  ta.join();
  tb.join();
  EXPECT_TRUE(togetherA == aloneA);
  EXPECT_TRUE(togetherB == aloneB);
  // The frames are filtered, and the two settings differ in what they give.
  EXPECT_FALSE(aloneA[0] == qvapi::TestFrame(kWidth, kHeight, 100));
  EXPECT_FALSE(aloneA[1] == qvapi::TestFrame(kWidth, kHeight, 101));
  EXPECT_FALSE(FilterAll(SettingsOf(b), 100) == aloneA);
}

TEST(ConcurrentContexts, EqualTheModuleWhateverTheThreadCount) {
  const RunSetup setups[] = {{"", false, 1}, {"", false, 2}, {"", false, 0}};
  devhost::DevHost host;
  host.SetIsSavingAnswer(1);
  host.Start();
  for (const RunSetup& setup : setups) {
    const auto filtered = FilterAll(SettingsOf(setup), 7);
    for (int f = 0; f < kFrames; ++f) {
      devhost::Image in(kWidth, kHeight);
      in.pixels = qvapi::TestFrame(kWidth, kHeight, 7 + f);
      EXPECT_TRUE(host.RunFrame(in).pixels == filtered[f])
          << "threads " << setup.threads << ", frame " << f;
    }
  }
}

}  // namespace
