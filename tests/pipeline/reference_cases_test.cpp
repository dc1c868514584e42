// SPDX-License-Identifier: BSD-2-Clause
// Every reference case through the module's table and the development host:
// the outputs must match bit for bit.
#include "tests/reference_cases.h"

#include <gtest/gtest.h>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "devhost/yc_file.h"

using namespace quorvel;

namespace {

// Ends with a slash because file names are appended to it directly.
const std::string kDir = QV_TEST_DATA "/reference/";

using qvtest::ReadGzip;
using qvtest::ReferenceCase;

class ReferenceCaseTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceCaseTest, OutputMatchesBitForBit) {
  const ReferenceCase& c = GetParam();
  std::vector<devhost::Image> inputs, expected;
  // ReadGzip gives no bytes for a file it can't open, so a missing file has to be caught by this
  // decoding or by the frame count below.
  ASSERT_TRUE(
      devhost::DecodeYcFrames(ReadGzip(kDir + c.name + "-input.yc.gz"), c.width, c.height, inputs));
  ASSERT_TRUE(devhost::DecodeYcFrames(ReadGzip(kDir + c.name + "-expected.yc.gz"), c.width,
                                      c.height, expected));
  ASSERT_EQ(static_cast<int32_t>(inputs.size()), c.frames);
  // Must stop the test on failure, since the loop below indexes expected with the input's frame
  // number.
  ASSERT_EQ(inputs.size(), expected.size());

  devhost::DevHost host;
  devhost::Settings settings = devhost::DefaultSettings();
  const auto error = devhost::ApplySettingOptions(settings, c.settings);
  ASSERT_FALSE(error) << *error;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(c.isSaving);
  host.Start();
  // One host takes all frames of a case in order, so anything kept from one frame to the next is
  // part of what is compared.
  for (size_t f = 0; f < inputs.size(); ++f) {
    const devhost::Image out = host.RunFrame(inputs[f], c.stride);
    EXPECT_TRUE(host.lastReport().exchanged);
    EXPECT_TRUE(host.lastReport().beyondWidthUntouched);
    int mismatches = 0;
    for (int32_t r = 0; r < c.height; ++r) {
      for (int32_t x = 0; x < c.width; ++x) {
        const YcPixel& a = out.at(r, x);
        const YcPixel& e = expected[f].at(r, x);
        // The count rises for every differing pixel, but only the first five are printed: 200
        // differences give five messages and then one total of 200.
        if (!(a == e) && ++mismatches <= 5)
          ADD_FAILURE() << "frame " << f << " (" << r << ", " << x << "): got " << a.y << "/"
                        << a.cb << "/" << a.cr << ", expected " << e.y << "/" << e.cb << "/"
                        << e.cr;
      }
    }
    EXPECT_EQ(mismatches, 0) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceCaseTest,
                         testing::ValuesIn(qvtest::LoadReferenceCases(kDir)),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names, so the case names in cases.tsv must keep to that.
                           return "Case" + info.param.name;
                         });

}  // namespace
