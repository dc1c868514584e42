// SPDX-License-Identifier: BSD-2-Clause
// Raw YC through the command's frame loop: the filter's samples exactly, the
// same as the development host gives for the same frames.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_test_support.h"
#include "devhost/setting_names.h"
#include "devhost/yc_file.h"
#include "tests/reference_cases.h"

using namespace quorvel;

namespace {

std::vector<uint8_t> RunYc(const std::vector<uint8_t>& input, int32_t width, int32_t height,
                           const QuorvelSettings& settings, std::string* error) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::YcReader reader(source, quorvel::YcFormat(width, height));
  quorvel::YcWriter writer(sink);
  quorvel::FilterJob job;
  job.settings = settings;
  try {
    quorvel::FilterStream(reader, writer, job);
  } catch (const quorvel::InputError& e) {
    if (error) *error = e.Describe();
  }
  return sink.bytes();
}

// Frames with luma anywhere in the 16-bit range, inside and outside 0..4095.
devhost::Image WildFrame(int32_t w, int32_t h, uint32_t seed) {
  qvcli::Random random(seed);
  devhost::Image image(w, h);
  for (YcPixel& p : image.pixels) {
    const uint32_t pick = random.Below(10);
    p.y = static_cast<int16_t>(pick == 0   ? static_cast<int32_t>(random.Next() & 0xFFFF) - 32768
                               : pick == 1 ? 4096 + static_cast<int32_t>(random.Below(3000))
                                           : 300 + static_cast<int32_t>(random.Below(400)));
    p.cb = static_cast<int16_t>(static_cast<int32_t>(random.Below(4097)) - 2048);
    p.cr = static_cast<int16_t>(static_cast<int32_t>(random.Below(4097)) - 2048);
  }
  return image;
}

class YcEqualsHostTest : public testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(YcEqualsHostTest, OutputEqualsTheDevelopmentHost) {
  const auto& [options, preview] = GetParam();
  devhost::Settings settings = devhost::DefaultSettings();
  ASSERT_FALSE(devhost::ApplySettingOptions(settings, options));
  const int32_t w = 29, h = 18;
  std::vector<devhost::Image> frames;
  for (uint32_t f = 0; f < 4; ++f) frames.push_back(WildFrame(w, h, f + 1));
  const std::vector<uint8_t> output = RunYc(devhost::EncodeYcFrames(frames), w, h,
                                            qvcli::LibrarySettings(settings, preview), nullptr);

  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(preview ? 0 : 1);
  host.Start();
  std::vector<devhost::Image> expected;
  for (const devhost::Image& f : frames) expected.push_back(host.RunFrame(f));
  EXPECT_TRUE(output == devhost::EncodeYcFrames(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, YcEqualsHostTest,
    testing::Combine(testing::Values("", "--blur-mode2=0 --blur5x5=0 --low-diff-range=1",
                                     "--show-strength=1", "--show-interlace=1",
                                     "--interlace-count=0 --interlace-two-pass=0"),
                     testing::Bool()),
    [](const testing::TestParamInfo<YcEqualsHostTest::ParamType>& info) {
      return "settings" + std::to_string(info.index / 2) +
             (std::get<1>(info.param) ? "_preview" : "_saving");
    });

// The reference frames, through the command's raw YC path, wherever their
// settings are ones the command accepts (check boxes 0 or 1, sliders in range).
TEST(YcReference, CommandReproducesTheReferenceFrames) {
  const std::string dir = QV_REFERENCE_DATA "/";
  const std::vector<qvtest::ReferenceCase> cases = qvtest::LoadReferenceCases(dir);
  ASSERT_FALSE(cases.empty());
  int run = 0;
  for (const qvtest::ReferenceCase& c : cases) {
    const std::string& name = c.name;
    const int32_t width = c.width, height = c.height, isSaving = c.isSaving;
    const std::string& options = c.settings;
    std::vector<std::string> arguments;
    std::istringstream words(options);
    for (std::string w; words >> w;) arguments.push_back(w);
    arguments.push_back("-");
    arguments.push_back("-");
    if (isSaving == 0) arguments.push_back("--preview");
    // Values outside the ranges the command accepts are refused here, as on
    // its command line; the library would refuse them too.
    quorvel::CommandLine cl;
    try {
      cl = quorvel::ParseCommandLine(arguments);
    } catch (const quorvel::UsageError&) {
      continue;  // a value no slider or check box can give
    }
    if (isSaving != 0 && isSaving != 1) continue;
    // The module's check boxes are 0 or 1; interlace 2, which the command
    // takes as auto, is no value of the module's check box.
    bool moduleValues = true;
    for (const devhost::SettingName& setting : devhost::kSettingNames) {
      int value = 0;
      ASSERT_EQ(quorvel_settings_get(&cl.settings, setting.name, &value), QUORVEL_OK);
      if (setting.isCheck && value != 0 && value != 1) moduleValues = false;
    }
    if (!moduleValues) continue;
    const std::vector<uint8_t> output =
        RunYc(qvtest::ReadGzip(dir + name + "-input.yc.gz"), width, height, cl.settings, nullptr);
    EXPECT_TRUE(output == qvtest::ReadGzip(dir + name + "-expected.yc.gz")) << "case " << name;
    ++run;
  }
  EXPECT_GE(run, 10) << "too few reference cases have settings the command accepts";
}

TEST(YcStream, FramesBeforeATruncatedOneAreWritten) {
  const devhost::Image frame = WildFrame(3, 2, 9);
  std::vector<uint8_t> bytes = devhost::EncodeYcFrames({frame, frame});
  bytes.resize(bytes.size() + 10, 0);
  std::string error;
  const std::vector<uint8_t> out = RunYc(bytes, 3, 2, quorvel::DefaultSettings(), &error);
  EXPECT_EQ(error, "frame 2: truncated frame (got 10 of 36 bytes)");
  EXPECT_EQ(out.size(), 72u);
}

}  // namespace
