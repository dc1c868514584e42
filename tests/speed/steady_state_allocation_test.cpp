// A stream of frames of one size allocates nothing once its first frames
// have sized the buffers and started the threads: in every frame mode, at
// one thread and at all. Every allocation of the process is counted, by
// standing in for the C library's allocator (which it then calls).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "host/module_instance.h"
#include "tests/allocation_count.h"

namespace {

struct Case {
  const char* name;
  const char* options;
  int32_t demoFrame;  // 12 lies in the demo clip's interlaced segment
  int32_t isSaving;
};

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
      ASSERT_FALSE(devhost::ApplySettingOptions(settings, c.options));
      devhost::DevHost host;
      host.SetSettings(settings);
      host.SetIsSavingAnswer(c.isSaving);
      host.Start();
      std::vector<YcPixel> a = input.pixels, b(a.size());
      auto frame = [&] {
        a = input.pixels;  // same size: copies, allocates nothing
        host.RunFrameInPlace(a.data(), b.data(), size.first, size.second, size.first);
      };
      frame();
      frame();
      qvtest::StartCountingAllocations();
      for (int i = 0; i < 3; ++i) frame();
      qvtest::StopCountingAllocations();
      EXPECT_EQ(qvtest::AllocationsCounted(), 0);
      host.Exit();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SteadyStateTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 1 ? std::string("OneThread")
                                                  : std::string("AllCores");
                         });

}  // namespace
