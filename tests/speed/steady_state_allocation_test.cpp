// SPDX-License-Identifier: BSD-2-Clause
// A stream of frames of one size allocates nothing once its first frames
// have sized the buffers and started the threads: in every frame mode, at
// one thread and at all, through the module's table and through a library
// context (pictures and the filter's own samples, as the command filters
// them). Every allocation of the process is counted, by standing in for the
// C library's allocator (which it then calls).
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "tests/support/demo_frame.h"
#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "host/module_instance.h"
#include "tests/allocation_count.h"

using namespace quorvel;

namespace {

// Runs each row of a table of option strings at two frame sizes, lets two frames pass, then counts
// allocations over three more and expects zero. One test drives the module through a development
// host, the other a library context whose settings are copied field by field from the same parsed
// options. The test parameter is the thread count, which the first test sets on the shared module
// instance and the second passes in the context's settings. Input, buffers and settings are all
// prepared before counting begins, and teardown comes after it ends.
struct Case {
  const char* name;
  const char* options;
  int32_t demoFrame;  // 12 lies in the demo clip's interlaced segment
  int32_t isSaving;
};

// Each row is applied to fresh defaults, so rows do not build on one another, and a mode without a
// row here is not measured.
constexpr Case kCases[] = {
    {"defaults", "", 4, 1},
    {"threshold-average 3x3", "--blur-mode2=0 --blur5x5=0", 4, 1},
    {"weighted, odd coefficient, 2x2 blocks", "--blur-threshold=37 --low-diff-range=0", 4, 1},
    {"interlaced, two passes", "--interlace=1 --interlace-two-pass=1", 12, 1},
    {"interlace view", "--interlace=1 --show-interlace=1", 12, 0},
    {"strength view", "--show-strength=1", 4, 1},
};

class SteadyStateTest : public testing::TestWithParam<int32_t> {
 protected:
  // Thread count and pool belong to the module instance, which outlives a test. Resetting them
  // here also works when an ASSERT has left the test early.
  void TearDown() override {
    SetThreadCountForHost(0);
    ModuleInstance().pool.Stop();
  }
};

TEST_P(SteadyStateTest, FramesAfterTheFirstAllocateNothing) {
  SetThreadCountForHost(GetParam());
  for (const auto& size : {std::pair<int32_t, int32_t>{1920, 1080}, {721, 483}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size.first) + "x" +
                   std::to_string(size.second));
      const devhost::Image input = quorvel::GenerateDemoFrame(c.demoFrame, size.first, size.second);
      devhost::Settings settings = devhost::DefaultSettings();
      // Options that are refused end the test; otherwise the frames would be counted in a mode
      // other than the one named.
      ASSERT_FALSE(devhost::ApplySettingOptions(settings, c.options));
      devhost::DevHost host;
      host.SetSettings(settings);
      host.SetIsSavingAnswer(c.isSaving);
      host.Start();
      std::vector<YcPixel> a = input.pixels, b(a.size());
      // The host filters `a` in place, so it is refilled each time; without that every frame would
      // filter the previous result.
      auto frame = [&] {
        a = input.pixels;  // same size: copies, allocates nothing
        host.RunFrameInPlace(a.data(), b.data(), size.first, size.second, size.first);
      };
      frame();
      frame();
      // Counting covers the whole process, worker threads included, so only frames may run until
      // it stops. The check comes afterwards, outside the counted span.
      qvtest::StartCountingAllocations();
      for (int i = 0; i < 3; ++i) frame();
      qvtest::StopCountingAllocations();
      EXPECT_EQ(qvtest::AllocationsCounted(), 0);
      host.Exit();
    }
  }
}

TEST_P(SteadyStateTest, LibraryFramesAfterTheFirstAllocateNothing) {
  for (const auto& size : {std::pair<int32_t, int32_t>{1920, 1080}, {721, 483}}) {
    const int32_t w = size.first, h = size.second;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(w) + "x" + std::to_string(h));
      devhost::Settings host = devhost::DefaultSettings();
      ASSERT_FALSE(devhost::ApplySettingOptions(host, c.options));
      QuorvelSettings settings;
      quorvel_default_settings(&settings);
      // Only the fields copied here reach the library, the rest keeping its defaults. A new row in
      // kCases that uses another option needs a line here too, or this test would run it without
      // that option.
      settings.blur_threshold = host.tracks[kBlurThreshold];
      settings.low_diff_range = host.tracks[kLowDiffRange];
      settings.low_diff_threshold = host.tracks[kLowDiffThreshold];
      settings.interlace_level = host.tracks[kInterlaceLevel];
      settings.interlace_count = host.tracks[kInterlaceCount];
      settings.interlace_count2 = host.tracks[kInterlaceCount2];
      settings.skin_protect = host.checks[kSkinProtect];
      settings.blur_mode2 = host.checks[kBlurMode2];
      settings.blur5x5 = host.checks[kBlur5x5];
      settings.show_strength = host.checks[kShowStrength];
      settings.interlace = host.checks[kInterlace];
      settings.interlace_two_pass = host.checks[kInterlaceTwoPass];
      settings.show_interlace = host.checks[kShowInterlace];
      // The library setting is the inverse of the host's answer: only the interlace view, with
      // isSaving 0, runs as a preview.
      settings.preview = c.isSaving == 1 ? 0 : 1;
      settings.threads = GetParam();
      QuorvelContext* ctx = nullptr;
      ASSERT_EQ(quorvel_open(&ctx, &settings), QUORVEL_OK);

      quorvel::DemoPicture picture = quorvel::GenerateDemoPicture(c.demoFrame, w, h);
      std::vector<uint8_t> y(picture.y.size()), cb(picture.cb.size()), cr(picture.cr.size());
      // Rounds up so that an odd width keeps its last chroma column: 721 gives 361, 1920 gives
      // 960.
      const ptrdiff_t cw = (w + 1) / 2;
      const QuorvelPicture in{w,
                              h,
                              8,
                              QUORVEL_420,
                              0,
                              {picture.y.data(), picture.cb.data(), picture.cr.data()},
                              {w, cw, cw},
                              QUORVEL_SCAN_UNKNOWN,
                              QUORVEL_MATRIX_BT709,
                              {}};
      // Has planes of its own, so the input picture stays unchanged from run to run.
      QuorvelPicture out{w,
                         h,
                         8,
                         QUORVEL_420,
                         0,
                         {y.data(), cb.data(), cr.data()},
                         {w, cw, cw},
                         QUORVEL_SCAN_UNKNOWN,
                         QUORVEL_MATRIX_BT709,
                         {}};
      const devhost::Image frame = quorvel::GenerateDemoFrame(c.demoFrame, w, h);
      // Three samples a pixel: 1920x1080 takes 6,220,800. The memcpy below relies on YcPixel being
      // exactly three int16_t without padding.
      std::vector<int16_t> yc(3 * frame.pixels.size());
      // Each run makes both calls on one context, so buffers that one call resized for the other
      // would show up as allocations. An ASSERT that fails here leaves only the lambda, not the
      // test.
      auto run = [&] {
        ASSERT_EQ(quorvel_filter(ctx, &in, &out), QUORVEL_OK);
        // Same size: copies, allocates nothing.
        std::memcpy(yc.data(), frame.pixels.data(), yc.size() * sizeof(int16_t));
        ASSERT_EQ(quorvel_filter_yc(ctx, yc.data(), w, h, w), QUORVEL_OK);
      };
      run();
      run();
      qvtest::StartCountingAllocations();
      for (int i = 0; i < 3; ++i) run();
      qvtest::StopCountingAllocations();
      EXPECT_EQ(qvtest::AllocationsCounted(), 0);
      quorvel_close(&ctx);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SteadyStateTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           // Every value but 1 is named AllCores, so a further thread count needs
                           // a name of its own: GoogleTest rejects duplicate names.
                           return info.param == 1 ? std::string("OneThread")
                                                  : std::string("AllCores");
                         });

}  // namespace
