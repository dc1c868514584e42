// The command line: settings by name with the table's ranges, the modes, and
// the usage errors with what they say; the command's own table of the
// settings against the module's and the library's.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "devhost/setting_names.h"
#include "common/speed_options.h"
#include "lib/context.h"

using namespace quorvel;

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

// A check box given alone is 1 and with no- before its name 0, for every
// check box; a following argument is its value only when it reads as one.
TEST(Options, CheckBoxFlagForms) {
  for (const quorvel::SettingOption& s : quorvel::kSettingOptions) {
    if (!s.isCheck) continue;
    SCOPED_TRACE(s.name);
    const std::string on = "--" + std::string(s.name), off = "--no-" + std::string(s.name);
    const struct {
      std::vector<std::string> arguments;
      int value;
    } cases[] = {
        {{off, on, "in.y4m", "out.y4m"}, 1},
        {{on, off, "in.y4m", "out.y4m"}, 0},
        {{off, "in.y4m", on, "out.y4m"}, 1},
        {{on, "in.y4m", "out.y4m", off}, 0},
        {{off, on, "1", "in.y4m", "out.y4m"}, 1},
        {{on, on, "0", "in.y4m", "out.y4m"}, 0},
        {{off, on, "-", "-"}, 1},
    };
    for (const auto& c : cases) {
      const CommandLine cl = ParseCommandLine(c.arguments);
      EXPECT_EQ(cl.settings.*s.field, c.value) << testing::PrintToString(c.arguments);
      EXPECT_EQ(cl.input, c.arguments[c.arguments.size() - 2] == "-" ? "-" : "in.y4m");
      EXPECT_EQ(cl.output, c.arguments.back() == off ? "out.y4m" : c.arguments.back());
    }
    for (const auto& [arguments, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{off + "=1", "-", "-"}, off + " takes no value"},
             {{off + "=", "-", "-"}, off + " takes no value"},
             {{on + "=yes", "-", "-"}, "not a whole number"},
             {{on, "2", "-", "-"}, "out of range 0..1"},
             {{on, "-1", "-", "-"}, "out of range 0..1"},
             {{on, "yes", "-", "-"}, "too many arguments"},
         }) {
      try {
        ParseCommandLine(arguments);
        ADD_FAILURE() << "accepted: " << testing::PrintToString(arguments);
      } catch (const quorvel::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      }
    }
  }
  // Sliders take no flag form.
  EXPECT_THROW(ParseCommandLine({"--no-blur-threshold", "-", "-"}), quorvel::UsageError);
  EXPECT_THROW(ParseCommandLine({"-", "-", "--blur-threshold"}), quorvel::UsageError);
}

TEST(Options, InterlaceAuto) {
  const struct {
    const char* arguments;
    bool interlaceAuto;
    int interlace;
  } cases[] = {
      {"- -", false, 1},
      {"--interlace=auto - -", true, 1},
      {"--interlace auto - -", true, 1},
      {"--interlace=0 --interlace=auto - -", true, 1},
      {"--interlace=auto --interlace=0 - -", false, 0},
      {"--interlace=auto --no-interlace - -", false, 0},
      {"--interlace=auto --interlace - -", false, 1},
      {"--interlace=auto --blur-threshold=3 --skin-protect - -", true, 1},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(Split(c.arguments));
    EXPECT_EQ(cl.interlaceAuto, c.interlaceAuto) << c.arguments;
    EXPECT_EQ(cl.settings.interlace, c.interlace) << c.arguments;
  }
  EXPECT_EQ(
      ParseCommandLine(Split("--interlace=auto --blur-threshold=3 - -")).settings.blur_threshold,
      3);
  for (const char* refused : {"--interlace=Auto - -", "--skin-protect=auto - -",
                              "--interlace-two-pass=auto - -", "--blur-threshold=auto - -"})
    EXPECT_THROW(ParseCommandLine(Split(refused)), quorvel::UsageError) << refused;
  try {
    ParseCommandLine(Split("--interlace=yes - -"));
    ADD_FAILURE() << "accepted --interlace=yes";
  } catch (const quorvel::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("(range 0..1, or auto)"), std::string::npos) << e.what();
  }
  const std::string help = quorvel::HelpText();
  EXPECT_NE(help.find("  --interlace=0|1|auto "), std::string::npos);
}

// --threads takes 0..1024; the filter runs on at most the library's limit,
// which --help states.
TEST(Options, ThreadCountsAndTheirLimit) {
  EXPECT_EQ(quorvel::kMaxFilterThreads, kMaxThreads);
  for (int n : {0, 1, 64, 65, 1024})
    EXPECT_EQ(ParseCommandLine({"--threads=" + std::to_string(n), "-", "-"}).settings.threads, n);
  for (const char* n : {"-1", "1025", "99999999999999999999", "x", ""})
    EXPECT_THROW(ParseCommandLine({std::string("--threads=") + n, "-", "-"}), quorvel::UsageError)
        << n;
  const std::string help = quorvel::HelpText();
  const size_t at = help.find("  --threads=N");
  ASSERT_NE(at, std::string::npos);
  const std::string entry = help.substr(at, help.find("  --cpu", at) - at);
  EXPECT_NE(entry.find("1..1024 (default 0: one per"), std::string::npos) << entry;
  EXPECT_NE(entry.find("counts above " + std::to_string(kMaxThreads) + ","), std::string::npos)
      << entry;
}

TEST(Options, ShortFormsAndForce) {
  const CommandLine cl = ParseCommandLine({"-q", "-f", "-", "-"});
  EXPECT_TRUE(cl.quiet);
  EXPECT_TRUE(cl.force);
  const CommandLine longForms = ParseCommandLine({"--quiet", "--force", "-", "-"});
  EXPECT_TRUE(longForms.quiet);
  EXPECT_TRUE(longForms.force);
  const CommandLine neither = ParseCommandLine({"-", "-"});
  EXPECT_FALSE(neither.quiet);
  EXPECT_FALSE(neither.force);
  EXPECT_THROW(ParseCommandLine({"--force=1", "-", "-"}), quorvel::UsageError);
  const std::string help = quorvel::HelpText();
  EXPECT_NE(help.find("  -q, --quiet "), std::string::npos);
  EXPECT_NE(help.find("  -f, --force "), std::string::npos);
}

// An empty name is refused before anything runs, not at the rename after
// the whole run; and a usage error says "see --help" once, on its own line.
TEST(Options, EmptyNamesAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"in.y4m", ""}, "OUTPUT is an empty name"},
      {{"", "out.y4m"}, "INPUT is an empty name"},
      {{"preview", "in.y4m", ""}, "PNG is an empty name"},
      {{"--", "-", ""}, "OUTPUT is an empty name"},
  };
  for (const auto& c : cases) {
    try {
      ParseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.arguments);
    } catch (const quorvel::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  try {
    ParseCommandLine({"a"});
    ADD_FAILURE();
  } catch (const quorvel::UsageError& e) {
    EXPECT_EQ(std::string(e.what()).find("--help"), std::string::npos) << e.what();
  }
}

TEST(Options, ExtensionThatNamesAnotherFormatWarns) {
  using quorvel::OutputFormat;
  const struct {
    const char* output;
    OutputFormat written;
    const char* warning;  // empty: none
  } cases[] = {
      {"out.y4m", OutputFormat::kY4m, ""},
      {"OUT.Y4M", OutputFormat::kY4m, ""},
      {"out", OutputFormat::kY4m, ""},
      {"-", OutputFormat::kY4m, ""},
      {"out.tmp", OutputFormat::kY4m, ""},
      {".mkv", OutputFormat::kY4m, ""},
      {"clips.mkv/out", OutputFormat::kY4m, ""},
      {"out.mkv", OutputFormat::kY4m,
       "out.mkv: written as a YUV4MPEG2 stream, though .mkv names Matroska"},
      {"a/b.MP4", OutputFormat::kY4m,
       "a/b.MP4: written as a YUV4MPEG2 stream, though .mp4 names MP4"},
      {"out.yc", OutputFormat::kY4m, "though .yc names raw YC"},
      {"out.yc", OutputFormat::kYc, ""},
      {"out.y4m", OutputFormat::kYc, "out.y4m: written as raw YC, though .y4m names YUV4MPEG2"},
      {"out.yuv", OutputFormat::kYc, "though .yuv names raw YUV"},
      {"x.png", OutputFormat::kPng, ""},
      {"x.jpg", OutputFormat::kPng, "x.jpg: written as a PNG picture, though .jpg names JPEG"},
      {"x.y4m", OutputFormat::kPng, "x.y4m: written as a PNG picture, though .y4m names YUV4MPEG2"},
  };
  for (const auto& c : cases) {
    const std::string warning = quorvel::ExtensionWarning(c.output, c.written);
    if (*c.warning == '\0') {
      EXPECT_EQ(warning, "") << c.output;
    } else {
      EXPECT_NE(warning.find(c.warning), std::string::npos) << c.output << ": " << warning;
    }
  }
  // The command line passes it on as a warning, for the output's own format.
  EXPECT_EQ(ParseCommandLine({"-", "out.mkv"}).warnings.size(), 1u);
  EXPECT_EQ(ParseCommandLine({"-", "out.y4m"}).warnings.size(), 0u);
  EXPECT_EQ(ParseCommandLine({"--format=yc", "--size=2x2", "-", "out.yc"}).warnings.size(), 0u);
  EXPECT_EQ(ParseCommandLine({"--format=yc", "--size=2x2", "-", "out.y4m"}).warnings.size(), 1u);
  EXPECT_EQ(ParseCommandLine({"preview", "-", "x.jpg"}).warnings.size(), 1u);
  EXPECT_EQ(ParseCommandLine({"preview", "-", "x.png"}).warnings.size(), 0u);
}

}  // namespace
