// SPDX-License-Identifier: BSD-2-Clause
// The presets, the library's: each sets settings of the command's options
// within their ranges; a preset sets them where it stands, so options after
// it override it and options before it are overridden; --help lists what
// each sets; and each does on its footage what the settings guide shows.
#include "cli/presets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "cli/options.h"
#include "tests/cli/cli_test_support.h"

namespace {

using quorvel::CommandLine;
using quorvel::ParseCommandLine;

std::vector<std::string> Arguments(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  words.push_back("in.y4m");
  words.push_back("out.y4m");
  return words;
}

std::string Describe(const QuorvelSettings& s) {
  std::string text;
  for (const QuorvelSettingInfo* o : quorvel::SettingOptions())
    text += std::string(" --") + o->name + "=" + std::to_string(quorvel::SettingValue(s, *o));
  return text;
}

TEST(Presets, SetSettingsOfTheTableWithinTheirRanges) {
  std::set<std::string> names;
  ASSERT_GE(quorvel_preset_count(), 1);
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo& p = *quorvel_preset_info(i);
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(names.insert(p.name).second) << "two presets of one name";
    EXPECT_EQ(quorvel::FindPreset(p.name), &p);
    const std::vector<quorvel::PresetSetting> set = quorvel::PresetSettings(p.name);
    ASSERT_GE(set.size(), 1u);
    QuorvelSettings spelt = quorvel::DefaultSettings();
    for (const quorvel::PresetSetting& o : set) {
      ASSERT_EQ(quorvel::FindSettingOption(o.setting->name), o.setting);
      EXPECT_GE(o.value, o.setting->minimum) << o.setting->name;
      EXPECT_LE(o.value, o.setting->maximum) << o.setting->name;
      ASSERT_EQ(quorvel_settings_set(&spelt, o.setting->name, o.value), QUORVEL_OK);
    }
    // What it sets is what the library's preset does over the defaults.
    QuorvelSettings applied = quorvel::DefaultSettings();
    ASSERT_EQ(quorvel_apply_preset(&applied, p.name), QUORVEL_OK);
    EXPECT_EQ(Describe(spelt), Describe(applied));
    // A preset that changed nothing would name nothing worth a name.
    EXPECT_NE(Describe(applied), Describe(quorvel::DefaultSettings()));
  }
  EXPECT_EQ(quorvel::FindPreset("Photo"), nullptr);
  EXPECT_EQ(quorvel::FindPreset(""), nullptr);
  EXPECT_TRUE(quorvel::PresetSettings("Photo").empty());
}

// Command lines with presets against the same settings spelt out: a preset
// is its settings at its place on the line.
struct OrderCase {
  const char* withPreset;
  const char* spelt;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << '"' << c.withPreset << "\" as \"" << c.spelt << '"';
}

class PresetOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PresetOrderTest, IsItsSettingsWhereItStands) {
  const CommandLine got = ParseCommandLine(Arguments(GetParam().withPreset));
  const CommandLine want = ParseCommandLine(Arguments(GetParam().spelt));
  EXPECT_EQ(Describe(got.settings), Describe(want.settings));
  EXPECT_EQ(got.input, "in.y4m");
  EXPECT_EQ(got.output, "out.y4m");
}

INSTANTIATE_TEST_SUITE_P(
    Options, PresetOrderTest,
    ::testing::Values(OrderCase{"--preset=photo", "--blur-threshold=75"},
                      OrderCase{"--preset=line-art", "--blur-mode2=0 --skin-protect=0"},
                      OrderCase{"--preset=grey", "--skin-protect=0"},
                      OrderCase{"--preset=progressive", "--interlace=0"},
                      OrderCase{"--preset line-art", "--blur-mode2=0 --skin-protect=0"},
                      // After the preset: the option wins.
                      OrderCase{"--preset=line-art --blur-mode2=1", "--skin-protect=0"},
                      OrderCase{"--preset=photo --blur-threshold=20", "--blur-threshold=20"},
                      // Before the preset: the preset wins.
                      OrderCase{"--blur-mode2=1 --skin-protect=1 --preset=line-art",
                                "--blur-mode2=0 --skin-protect=0"},
                      OrderCase{"--blur-threshold=20 --preset=photo", "--blur-threshold=75"},
                      // The interlace stage's auto is a setting like the others.
                      OrderCase{"--interlace=auto --preset=progressive", "--interlace=0"},
                      OrderCase{"--preset=progressive --interlace=auto", "--interlace=auto"},
                      OrderCase{"--interlace=auto --preset=line-art",
                                "--interlace=auto --blur-mode2=0 --skin-protect=0"},
                      // Settings a preset does not name stay as given, on either side.
                      OrderCase{"--low-diff-range=2 --preset=grey --blur5x5=0",
                                "--low-diff-range=2 --skin-protect=0 --blur5x5=0"},
                      // Two presets: both apply, the later one over the earlier.
                      OrderCase{"--preset=photo --preset=line-art",
                                "--blur-threshold=75 --blur-mode2=0 --skin-protect=0"},
                      OrderCase{"--preset=line-art --preset=grey --preset=progressive",
                                "--blur-mode2=0 --skin-protect=0 --interlace=0"}),
    // The command line as the case's name: "preset_line_art_blur_mode2_1_5".
    [](const ::testing::TestParamInfo<OrderCase>& info) {
      std::string name;
      for (const char* c = info.param.withPreset; *c; ++c) {
        const bool word = std::isalnum(static_cast<unsigned char>(*c));
        if (word) {
          name += *c;
        } else if (!name.empty() && name.back() != '_') {
          name += '_';
        }
      }
      return name + "_" + std::to_string(info.index);  // "--preset x" and "--preset=x" alike
    });

TEST(Presets, UnknownOrMissingNameIsAUsageErrorThatListsThem) {
  for (const char* line : {"--preset=cartoon", "--preset=", "--preset=PHOTO"}) {
    SCOPED_TRACE(line);
    try {
      ParseCommandLine(Arguments(line));
      ADD_FAILURE() << "accepted";
    } catch (const quorvel::UsageError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("no such preset"), std::string::npos) << what;
      for (int i = 0; i < quorvel_preset_count(); ++i)
        EXPECT_NE(what.find(quorvel_preset_info(i)->name), std::string::npos) << what;
    }
  }
  EXPECT_THROW(ParseCommandLine({"in.y4m", "out.y4m", "--preset"}), quorvel::UsageError);
}

// --help names each preset, the options it sets and the library's
// description; those options, given instead of the preset, give the
// preset's settings.
TEST(Presets, HelpListsWhatEachSets) {
  const std::string help = quorvel::HelpText();
  ASSERT_NE(help.find("--preset=NAME"), std::string::npos);
  for (int i = 0; i < quorvel_preset_count(); ++i) {
    const QuorvelPresetInfo& p = *quorvel_preset_info(i);
    SCOPED_TRACE(p.name);
    const std::string tag = "\n    " + std::string(p.name) + " ";
    const size_t at = help.find(tag);
    ASSERT_NE(at, std::string::npos);
    const size_t begin = help.find("--", at);
    const std::string listed = help.substr(begin, help.find('\n', begin) - begin);
    EXPECT_EQ(Describe(ParseCommandLine(Arguments(listed)).settings),
              Describe(ParseCommandLine(Arguments(std::string("--preset=") + p.name)).settings))
        << listed;
    // The description's first words follow on the next line.
    const size_t next = help.find('\n', begin) + 1;
    const std::string description = p.description;
    EXPECT_EQ(help.substr(next, 30 + 20), std::string(30, ' ') + description.substr(0, 20));
  }
}

// What the settings guide shows, on frames made here.

// 8-bit 4:2:0 frame of neutral chroma from its luma.
std::string Frame420(int width, int height, const std::vector<uint8_t>& luma) {
  std::string y4m = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                    " F25:1 Ip A1:1 C420jpeg\nFRAME\n";
  y4m.append(luma.begin(), luma.end());
  y4m.append(static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2) * 2, '\x80');
  return y4m;
}

std::vector<uint8_t> Luma(const std::string& y4m, size_t count) {
  const size_t at = y4m.find("FRAME\n") + 6;
  return std::vector<uint8_t>(y4m.begin() + at, y4m.begin() + at + count);
}

QuorvelSettings PresetSettings(const std::string& line) {
  return ParseCommandLine(Arguments(line)).settings;
}

// A grey ramp with grain: the defaults leave limited Y 91..176 unsmoothed (it
// counts as skin), the grey preset smooths it.
TEST(Presets, GreySmoothsMidGreyThatTheDefaultsLeave) {
  const int width = 256, height = 32;
  qvcli::Random random(17);
  std::vector<uint8_t> luma;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      luma.push_back(static_cast<uint8_t>(
          std::clamp<int>(16 + c * 219 / width + static_cast<int>(random.Below(7)) - 3, 0, 255)));
  const std::string input = Frame420(width, height, luma);
  auto changedInSkinRange = [&](const QuorvelSettings& s) {
    const std::vector<uint8_t> out = Luma(qvcli::FilterY4m(input, s).output, luma.size());
    int changed = 0, skin = 0;
    for (size_t i = 0; i < luma.size(); ++i)
      if (luma[i] >= 91 && luma[i] <= 176) {
        ++skin;
        changed += out[i] != luma[i];
      }
    return std::make_pair(changed, skin);
  };
  const auto [byDefault, skin] = changedInSkinRange(quorvel::DefaultSettings());
  ASSERT_GT(skin, width * height / 4);
  EXPECT_EQ(byDefault, 0);
  EXPECT_GT(changedInSkinRange(PresetSettings("--preset=grey")).first, skin / 4);
}

// A 2-pixel dark line on a flat background: the defaults lighten it and
// darken the background beside it; line-art keeps every pixel.
TEST(Presets, LineArtKeepsATwoPixelLine) {
  const int width = 64, height = 32;
  for (const auto& [background, line] : {std::pair{150, 60}, {180, 100}, {200, 16}}) {
    SCOPED_TRACE("background " + std::to_string(background) + ", line " + std::to_string(line));
    std::vector<uint8_t> luma;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        luma.push_back(static_cast<uint8_t>(c == 30 || c == 31 ? line : background));
    const std::string input = Frame420(width, height, luma);
    const std::vector<uint8_t> weighted = Luma(qvcli::FilterY4m(input).output, luma.size());
    // The default mode draws line and background towards each other.
    EXPECT_NE(weighted, luma);
    for (size_t i = 0; i < luma.size(); ++i) {
      if (luma[i] == line) {
        EXPECT_GE(weighted[i], line) << i;
      }
      if (luma[i] == background) {
        EXPECT_LE(weighted[i], background) << i;
      }
    }
    EXPECT_EQ(
        Luma(qvcli::FilterY4m(input, PresetSettings("--preset=line-art")).output, luma.size()),
        luma);
  }
}

}  // namespace
