// SPDX-License-Identifier: BSD-2-Clause
// The command line: settings by name with the descriptor's ranges, the
// modes, and the usage errors with what they say; the command's options
// against the library's descriptor and the module's table.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "devhost/setting_names.h"
#include "common/speed_options.h"

using namespace quorvel;

namespace {

using quorvel::CommandLine;
using quorvel::Mode;
using quorvel::ParseCommandLine;

// Splitting with >> treats any run of blanks as one separator, so an empty argument can't be
// written in a case string: "" gives no words at all, while "--blur-threshold= - -" gives three.
// Tests that need an empty name pass the vector themselves.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Only the two file names are given, so what the loop reads back is what the parser starts from.
// The module keeps check box and slider defaults in two arrays, and isCheck picks the array that
// name.index counts in.
TEST(Options, DefaultsAreTheTables) {
  const CommandLine cl = ParseCommandLine({"in.y4m", "out.y4m"});
  const FilterTable* table = GetFilterTable();
  for (const devhost::SettingName& name : devhost::kSettingNames) {
    const QuorvelSettingInfo* option = quorvel::FindSettingOption(name.name);
    // Fatal, because the next statement dereferences the pointer.
    ASSERT_NE(option, nullptr) << name.name;
    EXPECT_EQ(quorvel::SettingValue(cl.settings, *option),
              name.isCheck ? table->checkDefaults[name.index] : table->trackDefaults[name.index])
        << name.name;
  }
  // Preview, threads and cpu are not among the setting options the loop can look up, so their
  // starting values are read straight from the struct.
  EXPECT_EQ(cl.mode, Mode::kFilter);
  EXPECT_EQ(cl.settings.preview, 0);
  EXPECT_EQ(cl.settings.threads, 0);
  EXPECT_EQ(cl.settings.cpu, QUORVEL_CPU_AUTO);
  EXPECT_EQ(cl.format, quorvel::StreamKind::kY4m);
  EXPECT_EQ(cl.input, "in.y4m");
  EXPECT_EQ(cl.output, "out.y4m");
}

// The command's setting options are the descriptor's: every setting but the
// three the command spells its own way, in the descriptor's order, with its
// names, ranges and kinds; the module's thirteen among them. Each option
// sets its own setting alone (read back through the public API), takes
// each end of its range in both spellings and refuses one step beyond.
TEST(Options, SettingTableIsTheFiltersTable) {
  // Built from the public API by index, so it keeps the descriptor's order. A setting added to the
  // descriptor lands here by itself and then has to appear in the command and in kSettingNames
  // too.
  std::vector<const QuorvelSettingInfo*> expected;
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* s = quorvel_setting_info(i);
    const std::string name = s->name;
    if (name != "preview" && name != "threads" && name != "cpu") expected.push_back(s);
  }
  // The elements are pointers, so this compares addresses: the command must hand out the
  // descriptor's own entries, and a copy with equal contents would fail.
  ASSERT_EQ(quorvel::SettingOptions(), expected);
  // Fatal, since the loop below indexes kSettingNames with the same i.
  ASSERT_EQ(expected.size(), std::size(devhost::kSettingNames));
  const QuorvelSettings defaults = quorvel::DefaultSettings();
  for (size_t i = 0; i < expected.size(); ++i) {
    const QuorvelSettingInfo& option = *expected[i];
    SCOPED_TRACE(option.name);
    EXPECT_STREQ(option.name, devhost::kSettingNames[i].name);
    EXPECT_EQ(quorvel::FindSettingOption(option.name), &option);
    EXPECT_EQ(quorvel::SettingValue(defaults, option), option.default_value);
    // Choices count as switches along with check boxes; only a slider has no flag form.
    EXPECT_EQ(quorvel::IsSwitch(option), option.kind != QUORVEL_SLIDER);
    if (option.kind == QUORVEL_CHECK) {
      EXPECT_EQ(option.minimum, 0);
      EXPECT_EQ(option.maximum, 1);
    }
    const std::string flag = "--" + std::string(option.name);
    for (int value : {option.minimum, option.maximum}) {
      // The second spelling puts the flag and its value between the two file names. The parser
      // must take the next word as the value and still see the last "-" as the output, or it would
      // end in a usage error.
      for (const auto& args :
           {std::vector<std::string>{flag + "=" + std::to_string(value), "-", "-"},
            std::vector<std::string>{"-", flag, std::to_string(value), "-"}}) {
        const CommandLine cl = ParseCommandLine(args);
        // This setting alone changes, to the value given.
        for (const QuorvelSettingInfo* other : expected) {
          int got = -1;
          ASSERT_EQ(quorvel_settings_get(&cl.settings, other->name, &got), QUORVEL_OK);
          // The option is recognised by its address. Every other setting must still be at its
          // default, so an option wired to the wrong field fails twice: its own value is missing
          // and a neighbour has moved.
          EXPECT_EQ(got, other == &option ? value : other->default_value)
              << testing::PrintToString(args) << ": " << other->name;
        }
        // The library must accept the same ends of the range as the parser, so a context is opened
        // with the parsed settings and closed again in each pass.
        QuorvelContext* ctx = nullptr;
        EXPECT_EQ(quorvel_open(&ctx, &cl.settings), QUORVEL_OK) << value;
        quorvel_close(&ctx);
      }
    }
    // A range of 0..100 gives -1 and 101 here. The value is joined with "=", so the minus sign
    // can't be read as the start of another option.
    for (int value : {option.minimum - 1, option.maximum + 1}) {
      const std::string arg = flag + "=" + std::to_string(value);
      try {
        ParseCommandLine({arg, "-", "-"});
        // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the loop
        // go on to the other values, where FAIL would leave the test.
        ADD_FAILURE() << "accepted " << arg;
      } catch (const quorvel::UsageError& e) {
        EXPECT_NE(
            std::string(e.what()).find(arg + ": out of range " + std::to_string(option.minimum) +
                                       ".." + std::to_string(option.maximum)),
            std::string::npos)
            << e.what();
      }
    }
    // A choice by each of its names.
    if (option.kind == QUORVEL_CHOICE) {
      // Choice names are stored from the minimum up, so value - minimum is the index and the array
      // needs a name for each value in the range. For interlace, 2 is reached by "auto".
      for (int value = option.minimum; value <= option.maximum; ++value) {
        const std::string arg = flag + "=" + option.choices[value - option.minimum];
        EXPECT_EQ(quorvel::SettingValue(ParseCommandLine({arg, "-", "-"}).settings, option), value)
            << arg;
      }
    }
  }
}

// The arguments are one string, cut at blanks by Split. The message is looked for as a substring,
// so a case may quote only the part of the error that matters.
struct UsageCase {
  const char* arguments;
  const char* message;
};

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

// Only UsageError is caught. An exception of another type leaves the test body and GoogleTest
// reports it as a failure, so the type of the error is checked along with its text.
TEST_P(UsageErrorTest, IsRefusedWithAReason) {
  const UsageCase& c = GetParam();
  try {
    ParseCommandLine(Split(c.arguments));
    FAIL() << "accepted: " << c.arguments;
  } catch (const quorvel::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// Some cases pin down less obvious rules. Twenty nines don't fit in 64 bits, yet the answer must
// be "out of range" and not "not a whole number". A leading plus or trailing letters make a value
// no number. "--blur" is the beginning of real option names but is not taken as short for one. A
// slider as the last word has no value to take.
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
  // A single "-" would otherwise be refused for missing arguments, so a request for help has to
  // win over the count of file names.
  EXPECT_EQ(ParseCommandLine({"-", "-h"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).mode, Mode::kVersion);

  const CommandLine demo = ParseCommandLine({"--demo"});
  EXPECT_EQ(demo.mode, Mode::kDemo);
  // "out" is the directory used when --demo is given without one; the two checks after it cover
  // the directory as a following word and joined with "=".
  EXPECT_EQ(demo.demoDirectory, "out");
  EXPECT_EQ(ParseCommandLine({"--demo", "clips"}).demoDirectory, "clips");
  EXPECT_EQ(ParseCommandLine({"--demo=clips/a"}).demoDirectory, "clips/a");

  // Options stand before, between and after the two names, and "--frame" takes "7" from the next
  // word. If that 7 were counted as a file name, the output would no longer be "p.png".
  const CommandLine preview =
      ParseCommandLine({"preview", "--show-strength=0", "in.yc", "--frame", "7", "p.png",
                        "--format=yc", "--size=720x480", "--preview"});
  EXPECT_EQ(preview.mode, Mode::kPreview);
  EXPECT_EQ(preview.frame, 7);
  EXPECT_EQ(preview.input, "in.yc");
  EXPECT_EQ(preview.output, "p.png");
  EXPECT_EQ(preview.settings.preview, 1);
  // Fatal, because the size may be absent and is dereferenced below.
  ASSERT_TRUE(preview.size);
  EXPECT_EQ(preview.size->width, 720);
  EXPECT_EQ(preview.size->height, 480);

  // "--" ends the options: a file may be called "--preview".
  const CommandLine ended = ParseCommandLine({"--", "--preview", "-"});
  // Both checks are needed: the word must not switch the preview on, and it must still arrive as
  // the input name.
  EXPECT_EQ(ended.settings.preview, 0);
  EXPECT_EQ(ended.input, "--preview");
}

// The view needs the preview and the interlace stage together. Interlace is on by default, so the
// first case lacks only --preview, and the third turns the stage off while the preview is on.
// These are warnings and not errors: parsing succeeds and returns the settings.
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
      // Exactly one warning, and fatal because warnings[0] is read next.
      ASSERT_EQ(cl.warnings.size(), 1u) << c.arguments;
      EXPECT_NE(cl.warnings[0].find(c.warning), std::string::npos) << cl.warnings[0];
    }
  }
}

// Every option with its range, its default and the descriptor's
// description (its warnings), word for word whatever the wrapping.
TEST(Options, HelpListsEveryOptionWithRangeAndDefault) {
  const std::string help = quorvel::HelpText();
  std::string words;  // the help with every run of blanks one space
  // A blank is added only after a non-blank, so "a\n      b" becomes "a b" and blanks at the very
  // start vanish. A description then matches wherever the help breaks its lines, as long as it has
  // single spaces itself.
  for (char c : help)
    if (c != ' ' && c != '\n')
      words += c;
    else if (!words.empty() && words.back() != ' ')
      words += ' ';
  for (const QuorvelSettingInfo* s : quorvel::SettingOptions()) {
    // The newline and indent tie the match to the start of an entry, not a mention in running
    // text. The "=" keeps one name from matching a longer one, as --interlace-count would match
    // --interlace-count2.
    const size_t at = help.find("\n  --" + std::string(s->name) + "=");
    ASSERT_NE(at, std::string::npos) << s->name;
    // `at` is the newline before the entry, so the line starts at at + 1. With `at` 10 and the
    // next newline at 50, this takes 39 characters, 11 to 49.
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(std::to_string(s->minimum) + ".." + std::to_string(s->maximum) +
                        ", default " + std::to_string(s->default_value)),
              std::string::npos)
        << line;
    EXPECT_NE(words.find(s->description), std::string::npos) << s->name;
  }
  // The module's thirteen are among them, at the module's defaults.
  const FilterTable* table = GetFilterTable();
  for (const devhost::SettingName& s : devhost::kSettingNames) {
    // The default comes from the module's table this time and not from the descriptor, so the help
    // is held against both sources.
    const int defaultValue =
        s.isCheck ? table->checkDefaults[s.index] : table->trackDefaults[s.index];
    const size_t at = help.find("--" + std::string(s.name) + "=");
    ASSERT_NE(at, std::string::npos) << s.name;
    // Here `at` is the first dash itself, so unlike above nothing is taken off for a leading
    // newline.
    const std::string line = help.substr(at, help.find('\n', at) - at);
    EXPECT_NE(line.find(", default " + std::to_string(defaultValue)), std::string::npos) << line;
  }
  for (const char* option : {"--preview", "--format=y4m|yc", "--size=WxH", "--progress", "--quiet",
                             "--frame=N", "--demo", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_NE(help.find("Exit status"), std::string::npos);
}

// A switch (a check box, or interlace) given alone is 1 and with no- before
// its name 0, for every switch; a following argument is its value only when
// it reads as one.
TEST(Options, CheckBoxFlagForms) {
  for (const QuorvelSettingInfo* setting : quorvel::SettingOptions()) {
    const QuorvelSettingInfo& s = *setting;
    // Sliders are skipped; their refusal of the flag forms is checked after the loop.
    if (!quorvel::IsSwitch(s)) continue;
    SCOPED_TRACE(s.name);
    const std::string on = "--" + std::string(s.name), off = "--no-" + std::string(s.name);
    const std::string range = "out of range 0.." + std::to_string(s.maximum);
    // Most cases give the opposite form first, so the result can't merely be the default, and the
    // last form given must win. A following "1" or "0" is used up as the value, while "in.y4m" and
    // "-" are left as file names.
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
      EXPECT_EQ(quorvel::SettingValue(cl.settings, s), c.value)
          << testing::PrintToString(c.arguments);
      // The expected names are derived from the case's own words. Only the last case has "-" next
      // to last, so the others expect "in.y4m"; where the off form comes last, the output is the
      // word before it, "out.y4m".
      EXPECT_EQ(cl.input, c.arguments[c.arguments.size() - 2] == "-" ? "-" : "in.y4m");
      EXPECT_EQ(cl.output, c.arguments.back() == off ? "out.y4m" : c.arguments.back());
    }
    // A number after the flag is taken as its value even when it is out of range, so maximum + 1
    // and -1 give a range error. "yes" does not read as a value: it stays a file name, and with
    // the two dashes that makes three, hence "too many arguments". An "=" after the --no- form is
    // refused even with nothing behind it.
    for (const auto& [arguments, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{off + "=1", "-", "-"}, off + " takes no value"},
             {{off + "=", "-", "-"}, off + " takes no value"},
             {{on + "=yes", "-", "-"}, "not a whole number"},
             {{on, std::to_string(s.maximum + 1), "-", "-"}, range},
             {{on, "-1", "-", "-"}, range},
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
  // With no word after it the slider has nothing to take, unlike a switch, which would be set to
  // 1.
  EXPECT_THROW(ParseCommandLine({"-", "-", "--blur-threshold"}), quorvel::UsageError);
}

// --interlace=auto is the library's interlace auto, a setting like the
// others: the last of --interlace, --no-interlace and --interlace=auto wins.
TEST(Options, InterlaceAuto) {
  // The number 2, the word joined with "=" and the word as the next argument all mean auto. A bare
  // --interlace after auto sets on and does not keep auto, because each form writes the whole
  // value.
  const struct {
    const char* arguments;
    int interlace;
  } cases[] = {
      {"- -", QUORVEL_INTERLACE_ON},
      {"--interlace=auto - -", QUORVEL_INTERLACE_AUTO},
      {"--interlace auto - -", QUORVEL_INTERLACE_AUTO},
      {"--interlace=2 - -", QUORVEL_INTERLACE_AUTO},
      {"--interlace=0 --interlace=auto - -", QUORVEL_INTERLACE_AUTO},
      {"--interlace=auto --interlace=0 - -", QUORVEL_INTERLACE_OFF},
      {"--interlace=auto --no-interlace - -", QUORVEL_INTERLACE_OFF},
      {"--interlace=auto --interlace - -", QUORVEL_INTERLACE_ON},
      {"--interlace=auto --interlace=on - -", QUORVEL_INTERLACE_ON},
      {"--interlace=off - -", QUORVEL_INTERLACE_OFF},
      {"--interlace=auto --blur-threshold=3 --skin-protect - -", QUORVEL_INTERLACE_AUTO},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseCommandLine(Split(c.arguments)).settings.interlace, c.interlace) << c.arguments;
  // Auto must not disturb the options that follow it.
  EXPECT_EQ(
      ParseCommandLine(Split("--interlace=auto --blur-threshold=3 - -")).settings.blur_threshold,
      3);
  // Choice names are matched with their case, so "Auto" is refused. Check boxes and sliders have
  // no such names and refuse "auto", and 3 is one beyond the last choice.
  for (const char* refused :
       {"--interlace=Auto - -", "--skin-protect=auto - -", "--interlace-two-pass=auto - -",
        "--blur-threshold=auto - -", "--interlace=3 - -"})
    EXPECT_THROW(ParseCommandLine(Split(refused)), quorvel::UsageError) << refused;
  try {
    ParseCommandLine(Split("--interlace=yes - -"));
    ADD_FAILURE() << "accepted --interlace=yes";
  } catch (const quorvel::UsageError& e) {
    // For a choice the error lists the names as well as the range, so the user learns which words
    // would have worked.
    EXPECT_NE(std::string(e.what()).find("(range 0..2, or off, on or auto)"), std::string::npos)
        << e.what();
  }
  const std::string help = quorvel::HelpText();
  EXPECT_NE(help.find("  --interlace=0|1|auto "), std::string::npos);
}

// --threads takes 0..1024; the filter runs on at most the library's limit,
// which --help states.
TEST(Options, ThreadCountsAndTheirLimit) {
  // The command and the module each have their own constant for the limit; this ties them
  // together, so changing one alone fails here.
  EXPECT_EQ(quorvel::kMaxFilterThreads, kMaxThreads);
  // The parsed count is stored as given, 1024 included; the parser does not cut it down to the
  // filter's limit.
  for (int n : {0, 1, 64, 65, 1024})
    EXPECT_EQ(ParseCommandLine({"--threads=" + std::to_string(n), "-", "-"}).settings.threads, n);
  for (const char* n : {"-1", "1025", "99999999999999999999", "x", ""})
    EXPECT_THROW(ParseCommandLine({std::string("--threads=") + n, "-", "-"}), quorvel::UsageError)
        << n;
  const std::string help = quorvel::HelpText();
  const size_t at = help.find("  --threads=N");
  ASSERT_NE(at, std::string::npos);
  // The entry is everything from --threads up to --cpu, which is expected to follow it, so text
  // wrapped over several lines is searched too.
  const std::string entry = help.substr(at, help.find("  --cpu", at) - at);
  EXPECT_NE(entry.find("1..1024 (default 0: one per"), std::string::npos) << entry;
  // The number is built from kMaxThreads, so the help has to follow the limit when it changes.
  EXPECT_NE(entry.find("counts above " + std::to_string(kMaxThreads) + ","), std::string::npos)
      << entry;
}

// Both spellings must set the same fields, and the run without them shows that the fields start
// false. Neither takes a value: --force=1 is an error, not another way to switch it on.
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
  // The arguments are vectors because Split can't produce an empty word. The message names the
  // place that is empty, which in preview mode is PNG instead of OUTPUT, and the check still holds
  // after "--".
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
    // The exception's text holds the reason alone. A hint put in here would appear twice once the
    // caller prints its own.
    EXPECT_EQ(std::string(e.what()).find("--help"), std::string::npos) << e.what();
  }
}

// Only the extension of the last path component counts, whatever its case: "clips.mkv/out" has
// none, and in ".mkv" the dot starts the name itself. An unknown extension such as .tmp gives no
// warning. The text repeats the name as given but the extension in lower case, so "a/b.MP4" is
// said to have ".mp4".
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
  // The format compared with the name follows from the mode and --format: Y4M by default, raw YC
  // with --format=yc, PNG for preview. So "out.y4m" is fine here and draws a warning two checks
  // below.
  EXPECT_EQ(ParseCommandLine({"-", "out.y4m"}).warnings.size(), 0u);
  EXPECT_EQ(ParseCommandLine({"--format=yc", "--size=2x2", "-", "out.yc"}).warnings.size(), 0u);
  EXPECT_EQ(ParseCommandLine({"--format=yc", "--size=2x2", "-", "out.y4m"}).warnings.size(), 1u);
  EXPECT_EQ(ParseCommandLine({"preview", "-", "x.jpg"}).warnings.size(), 1u);
  EXPECT_EQ(ParseCommandLine({"preview", "-", "x.png"}).warnings.size(), 0u);
}

}  // namespace
