// SPDX-License-Identifier: BSD-2-Clause
// Every reference case through a library context, the filter's own samples
// in place with the case's stride: the outputs must match bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "devhost/setting_names.h"
#include "devhost/yc_file.h"
#include "tests/api/api_support.h"
#include "tests/reference_cases.h"

using namespace quorvel;

namespace {

// The case list is loaded from this folder when gtest registers the suite, and each case becomes a
// test of its own. A test decodes the input and expected frames, builds settings from the case's
// option string and opens one context. The frames then pass through that context in file order, so
// state carried between them counts too.
const std::string kDir = QV_TEST_DATA "/reference/";

class LibraryReferenceCase : public testing::TestWithParam<qvtest::ReferenceCase> {};

TEST_P(LibraryReferenceCase, FilterYcMatchesBitForBit) {
  const qvtest::ReferenceCase& c = GetParam();
  std::vector<devhost::Image> inputs, expected;
  ASSERT_TRUE(devhost::DecodeYcFrames(qvtest::ReadGzip(kDir + c.name + "-input.yc.gz"), c.width,
                                      c.height, inputs));
  ASSERT_TRUE(devhost::DecodeYcFrames(qvtest::ReadGzip(kDir + c.name + "-expected.yc.gz"), c.width,
                                      c.height, expected));
  // The frame loop indexes both lists by the input count.
  ASSERT_EQ(inputs.size(), expected.size());
  devhost::Settings host = devhost::DefaultSettings();
  const auto error = devhost::ApplySettingOptions(host, c.settings);
  ASSERT_FALSE(error) << *error;
  qvapi::Context ctx(qvapi::FromHostSettings(host, c.isSaving != 1));
  ASSERT_EQ(ctx.status(), QUORVEL_OK);

  // Nonzero and different in each component, so a stray write beyond the width shows up.
  const YcPixel pad{0x5A5A, -0x2345, 0x3C3C};
  for (size_t f = 0; f < inputs.size(); ++f) {
    // The stride counts pixels, not bytes, and must be at least the width or rows would overlap.
    std::vector<YcPixel> frame(static_cast<size_t>(c.stride) * c.height, pad);
    for (int32_t r = 0; r < c.height; ++r)
      for (int32_t x = 0; x < c.width; ++x)
        frame[static_cast<size_t>(r) * c.stride + x] = inputs[f].at(r, x);
    ASSERT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, c.width, c.height, c.stride), QUORVEL_OK);
    int mismatches = 0;
    for (int32_t r = 0; r < c.height; ++r) {
      for (int32_t x = 0; x < c.stride; ++x) {
        const YcPixel& got = frame[static_cast<size_t>(r) * c.stride + x];
        // With width 4 and stride 6, columns 4 and 5 must still hold the pad.
        const YcPixel& want = x < c.width ? expected[f].at(r, x) : pad;
        // Only differing pixels reach the increment: eight of them print five messages but count
        // as 8.
        if (!(got == want) && ++mismatches <= 5)
          ADD_FAILURE() << "frame " << f << " (" << r << ", " << x << "): got " << got.y << "/"
                        << got.cb << "/" << got.cr << ", expected " << want.y << "/" << want.cb
                        << "/" << want.cr;
      }
    }
    EXPECT_EQ(mismatches, 0) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryReferenceCase,
                         testing::ValuesIn(qvtest::LoadReferenceCases(kDir)),
                         [](const testing::TestParamInfo<qvtest::ReferenceCase>& info) {
                           // gtest accepts only letters, digits and underscores here, and names
                           // must be unique.
                           return "Case" + info.param.name;
                         });

}  // namespace
