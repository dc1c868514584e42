// The command line: settings by name with the table's ranges, the modes, and
// the usage errors with what they say; the command's own table of the
// settings against the module's and the library's.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "devhost/setting_names.h"
#include "lib/context.h"

namespace {

using quorvel::CommandLine;
using quorvel::Mode;
using quorvel::ParseCommandLine;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(Options, DefaultsAreTheTables) {
  const CommandLine cl = ParseCommandLine({"in.y4m", "out.y4m"});
  const FilterTable* table = GetFilterTable();
  for (const devhost::SettingName& name : devhost::kSettingNames) {
    const quorvel::SettingOption* option = quorvel::FindSettingOption(name.name);
    ASSERT_NE(option, nullptr) << name.name;
    EXPECT_EQ(cl.settings.*option->field,
              name.isCheck ? table->checkDefaults[name.index] : table->trackDefaults[name.index])
        << name.name;
  }
  EXPECT_EQ(cl.mode, Mode::kFilter);
  EXPECT_EQ(cl.settings.preview, 0);
  EXPECT_EQ(cl.settings.threads, 0);
  EXPECT_EQ(cl.format, quorvel::StreamKind::kY4m);
  EXPECT_EQ(cl.input, "in.y4m");
  EXPECT_EQ(cl.output, "out.y4m");
}

// The command's table of the settings is the module's table: the same
// names in the same order, the same kinds and ranges; each option sets the
// slider or check box of its name (as the library's context holds them);
// and the library takes each end of each range and refuses one step beyond.
TEST(Options, SettingTableIsTheFiltersTable) {
  const FilterTable* table = GetFilterTable();
  ASSERT_EQ(table->trackCount + table->checkCount,
            static_cast<int>(std::size(quorvel::kSettingOptions)));
  ASSERT_EQ(std::size(devhost::kSettingNames), std::size(quorvel::kSettingOptions));
  for (size_t i = 0; i < std::size(quorvel::kSettingOptions); ++i) {
    const quorvel::SettingOption& option = quorvel::kSettingOptions[i];
    const devhost::SettingName& name = devhost::kSettingNames[i];
    SCOPED_TRACE(option.name);
    EXPECT_STREQ(option.name, name.name);
    ASSERT_EQ(option.isCheck, name.isCheck);
    EXPECT_EQ(option.minimum, name.isCheck ? 0 : table->trackMinimums[name.index]);
    EXPECT_EQ(option.maximum, name.isCheck ? 1 : table->trackMaximums[name.index]);
    EXPECT_EQ(quorvel::FindSettingOption(option.name), &option);

    for (int value : {option.minimum, option.maximum}) {
      QuorvelSettings s = quorvel::DefaultSettings();
      s.*option.field = value;
      QuorvelContext* ctx = nullptr;
      ASSERT_EQ(quorvel_open(&ctx, &s), QUORVEL_OK) << value;
      EXPECT_EQ(name.isCheck ? ctx->checks[name.index] : ctx->tracks[name.index], value);
      quorvel_close(&ctx);
    }
    if (!option.isCheck) {
      // 37 is no slider's default: the option reaches its own slider alone.
      QuorvelSettings s = quorvel::DefaultSettings();
      const int value = std::min(option.maximum, 37);
      s.*option.field = value;
      QuorvelContext* ctx = nullptr;
      ASSERT_EQ(quorvel_open(&ctx, &s), QUORVEL_OK);
      for (int t = 0; t < kTrackCount; ++t)
        EXPECT_EQ(ctx->tracks[t], t == name.index ? value : table->trackDefaults[t]) << t;
      quorvel_close(&ctx);
    } else {
      QuorvelSettings s = quorvel::DefaultSettings();
      s.*option.field = 1 - table->checkDefaults[name.index];
      QuorvelContext* ctx = nullptr;
      ASSERT_EQ(quorvel_open(&ctx, &s), QUORVEL_OK);
      for (int c = 0; c < kCheckCount; ++c)
        EXPECT_EQ(ctx->checks[c],
                  c == name.index ? 1 - table->checkDefaults[c] : table->checkDefaults[c])
            << c;
      quorvel_close(&ctx);
    }
    for (int value : {option.minimum - 1, option.maximum + 1}) {
      QuorvelSettings s = quorvel::DefaultSettings();
      s.*option.field = value;
      QuorvelContext* ctx = nullptr;
      EXPECT_EQ(quorvel_open(&ctx, &s), QUORVEL_EINVAL) << value;
      quorvel_close(&ctx);
    }
  }
}

// Every setting at both ends of its range, in both spellings.
TEST(Options, EverySettingTakesBothEndsOfItsRange) {
  for (const quorvel::SettingOption& s : quorvel::kSettingOptions) {
    for (int v : {s.minimum, s.maximum}) {
      const std::string option = "--" + std::string(s.name);
      for (const auto& args : {std::vector<std::string>{option + "=" + std::to_string(v), "-", "-"},
                               std::vector<std::string>{"-", option, std::to_string(v), "-"}}) {
        const CommandLine cl = ParseCommandLine(args);
        EXPECT_EQ(cl.settings.*s.field, v) << option;
      }
    }
  }
}

struct UsageCase {
  const char* arguments;
  const char* message;
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, IsRefusedWithAReason) {
  const UsageCase& c = GetParam();
  try {
    ParseCommandLine(Split(c.arguments));
    FAIL() << "accepted: " << c.arguments;
  } catch (const quorvel::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, UsageErrorTest,
    testing::Values(
        UsageCase{"--blur-threshold=101 - -", "--blur-threshold=101: out of range 0..100"},
        UsageCase{"--blur-threshold=-1 - -", "--blur-threshold=-1: out of range 0..100"},
        UsageCase{"--low-diff-range=3 - -", "--low-diff-range=3: out of range 0..2"},
        UsageCase{"--interlace-count2=99999999999999999999 - -", "out of range 0..100"},
        UsageCase{"--skin-protect=2 - -", "--skin-protect=2: out of range 0..1"},
        UsageCase{"--show-interlace=-1 - -", "out of range 0..1"},
        UsageCase{"--blur5x5=yes - -", "--blur5x5=yes: not a whole number (range 0..1)"},
        UsageCase{"--blur-threshold= - -", "not a whole number"},
        UsageCase{"--blur-threshold=+5 - -", "not a whole number"},
        UsageCase{"--blur-threshold=5x - -", "not a whole number"},
        UsageCase{"- - --blur-threshold", "--blur-threshold needs a value"},
        UsageCase{"--blur - -", "unknown option --blur"}, UsageCase{"-x - -", "unknown option -x"},
        UsageCase{"--preview=1 - -", "--preview takes no value"},
        UsageCase{"-", "missing arguments"}, UsageCase{"", "missing arguments"},
        UsageCase{"a b c", "too many arguments"},
        UsageCase{"--format=avi - -", "expected y4m or yc"},
        UsageCase{"--format=yc - -", "--format=yc needs --size"},
        UsageCase{"--size=4x4 - -", "--size applies to raw YC input only"},
        UsageCase{"--format=yc --size=4 - -", "expected WIDTHxHEIGHT"},
        UsageCase{"--format=yc --size=0x4 - -", "expected WIDTHxHEIGHT"},
        UsageCase{"--format=yc --size=40000x4 - -", "frame too large"},
        UsageCase{"--frame=3 - -", "--frame applies to"},
        UsageCase{"preview in.y4m", "missing arguments: quorvel preview"},
        UsageCase{"preview --frame=-1 a b", "expected a frame number from 0"},
        UsageCase{"--demo a b", "--demo takes one directory"},
        UsageCase{"--demo=x y", "--demo takes one directory"},
        UsageCase{"--demo --format=yc --size=2x2", "--demo makes its own Y4M clip"}));

TEST(Options, Modes) {
  EXPECT_EQ(ParseCommandLine({"--help"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"-", "-h"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).mode, Mode::kVersion);

  const CommandLine demo = ParseCommandLine({"--demo"});
  EXPECT_EQ(demo.mode, Mode::kDemo);
  EXPECT_EQ(demo.demoDirectory, "out");
  EXPECT_EQ(ParseCommandLine({"--demo", "clips"}).demoDirectory, "clips");
  EXPECT_EQ(ParseCommandLine({"--demo=clips/a"}).demoDirectory, "clips/a");

  const CommandLine preview =
      ParseCommandLine({"preview", "--show-strength=0", "in.yc", "--frame", "7", "p.png",
                        "--format=yc", "--size=720x480", "--preview"});
  EXPECT_EQ(preview.mode, Mode::kPreview);
  EXPECT_EQ(preview.frame, 7);
  EXPECT_EQ(preview.input, "in.yc");
  EXPECT_EQ(preview.output, "p.png");
  EXPECT_EQ(preview.settings.preview, 1);
  ASSERT_TRUE(preview.size);
  EXPECT_EQ(preview.size->width, 720);
  EXPECT_EQ(preview.size->height, 480);

  // "--" ends the options: a file may be called "--preview".
  const CommandLine ended = ParseCommandLine({"--", "--preview", "-"});
  EXPECT_EQ(ended.settings.preview, 0);
  EXPECT_EQ(ended.input, "--preview");
}

TEST(Options, InterlaceViewWithoutPreviewWarns) {
  const struct {
    const char* arguments;
    const char* warning;  // empty: none
  } cases[] = {
      {"--show-interlace=1 - -", "--show-interlace=1 needs --preview"},
      {"--show-interlace=1 --preview - -", ""},
      {"--show-interlace=1 --preview --interlace=0 - -", "needs --interlace=1"},
      {"--show-interlace=0 - -", ""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(Split(c.arguments));
    if (*c.warning == '\0') {
      EXPECT_TRUE(cl.warnings.empty()) << c.arguments;
    } else {
      ASSERT_EQ(cl.warnings.size(), 1u) << c.arguments;
      EXPECT_NE(cl.warnings[0].find(c.warning), std::string::npos) << cl.warnings[0];
    }
  }
}

TEST(Options, HelpListsEveryOptionWithRangeAndDefault) {
  const std::string help = quorvel::HelpText();
  const FilterTable* table = GetFilterTable();
  for (const devhost::SettingName& s : devhost::kSettingNames) {
    const int minimum = s.isCheck ? 0 : table->trackMinimums[s.index];
    const int maximum = s.isCheck ? 1 : table->trackMaximums[s.index];
    const int defaultValue =
        s.isCheck ? table->checkDefaults[s.index] : table->trackDefaults[s.index];
    const size_t at = help.find("--" + std::string(s.name) + "=");
    ASSERT_NE(at, std::string::npos) << s.name;
    const std::string line = help.substr(at, help.find('\n', at) - at);
    EXPECT_NE(line.find(std::to_string(minimum) + ".." + std::to_string(maximum) + ", default " +
                        std::to_string(defaultValue)),
              std::string::npos)
        << line;
  }
  for (const char* option : {"--preview", "--format=y4m|yc", "--size=WxH", "--progress", "--quiet",
                             "--frame=N", "--demo", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_NE(help.find("Exit status"), std::string::npos);
}

}  // namespace
