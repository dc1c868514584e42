// SPDX-License-Identifier: BSD-2-Clause
// melt renders Y4M clips through -filter quorvel, headless, and the luma of
// every frame must be the command's on the same clip with the same settings.
// MLT's own path does not keep chroma exact (not even with no filter), so
// only luma is compared.
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/mlt/mlt_test_support.h"

namespace qvmlt {
namespace {

// The clips, and how melt is told to render each: 4:2:0 through MLT's
// planar 8-bit format or, as an editor renders, through the consumer's
// default (MLT's packed 4:2:2, into which MLT converts after the filter),
// 4:2:2 through its default packed one. Every render has a profile of the
// clip's size, rate and scan, so that MLT scales and deinterlaces nothing.
constexpr int kFrames = 4;

struct ClipKind {
  const char* name;
  const char* graph;
  const char* pix_fmt;
  const char* consumer;          // the consumer's properties beyond the Y4M file's
  const char* field_order = "";  // ffmpeg's for the clip; "" for its default (Ip)
  int frames = kFrames;
};

constexpr ClipKind kTextured = {"textured", "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t",
                                "yuv420p", "pix_fmt=yuv420p mlt_image_format=yuv420p"};
// Fields from different moments: the command judges these frames interlaced.
constexpr ClipKind kCombed = {
    "combed",
    "testsrc2=size=176x112:rate=50,scroll=h=0.02,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p", "pix_fmt=yuv420p mlt_image_format=yuv420p"};
// Slower motion: judged progressive by default, interlaced when fewer or
// weaker combs count.
constexpr ClipKind kCombedSlow = {
    "combed-slow", "testsrc2=size=176x112:rate=50,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p", "pix_fmt=yuv420p mlt_image_format=yuv420p"};
// The combed clip marked interlaced (It) and, explicitly, progressive (Ip):
// what interlace=auto follows. A consumer of the other field order would
// move the fields of an It clip by a row: this one keeps them.
constexpr ClipKind kCombedTopFirst = {
    "combed-tt",
    "testsrc2=size=176x112:rate=50,scroll=h=0.02,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p", "pix_fmt=yuv420p mlt_image_format=yuv420p top_field_first=1", "tt"};
constexpr ClipKind kCombedProgressive = {
    "combed-progressive",
    "testsrc2=size=176x112:rate=50,scroll=h=0.02,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p", "pix_fmt=yuv420p mlt_image_format=yuv420p", "progressive"};
constexpr ClipKind kTextured422 = {"textured422",
                                   "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t", "yuv422p",
                                   "pix_fmt=yuv422p"};
// Frames rendered on two threads at once, each with the filter's context.
constexpr ClipKind kTexturedParallel = {
    "textured", "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t", "yuv420p",
    "pix_fmt=yuv420p mlt_image_format=yuv420p real_time=-2"};

// As an editor renders: the consumer's default image format.
constexpr ClipKind kTexturedDefault = {
    "textured", "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t", "yuv420p", "pix_fmt=yuv420p"};
constexpr ClipKind kCombedDefault = {
    "combed",
    "testsrc2=size=176x112:rate=50,scroll=h=0.02,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p", "pix_fmt=yuv420p"};
constexpr ClipKind kTexturedParallelDefault = {"textured",
                                               "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t",
                                               "yuv420p", "pix_fmt=yuv420p real_time=-3"};

// Longer clips for renders on several threads, so that frames of one
// filter are in flight together (MLT runs one instance's get_image on all
// its render threads at once).
constexpr int kLongFrames = 24;
constexpr ClipKind kTexturedLong = {"textured-long",
                                    "testsrc2=size=320x240:rate=25,noise=alls=14:allf=t",
                                    "yuv420p",
                                    "pix_fmt=yuv420p mlt_image_format=yuv420p",
                                    "",
                                    kLongFrames};
constexpr ClipKind kTexturedLongDefault = {"textured-long",
                                           "testsrc2=size=320x240:rate=25,noise=alls=14:allf=t",
                                           "yuv420p",
                                           "pix_fmt=yuv420p",
                                           "",
                                           kLongFrames};
constexpr ClipKind kCombedProgressiveLong = {
    "combed-progressive-long",
    "testsrc2=size=320x240:rate=50,scroll=h=0.02,noise=alls=8:allf=t,tinterlace=mode=merge",
    "yuv420p",
    "pix_fmt=yuv420p mlt_image_format=yuv420p real_time=-4",
    "progressive",
    kLongFrames};

std::string Clip(const ClipKind& kind) {
  return MakeClip(kind.name, kind.graph, kind.pix_fmt, kind.frames, kind.field_order);
}

std::vector<std::string> RunCommand(const ClipKind& kind, const Settings& settings,
                                    const std::string& out) {
  const ProcessResult r =
      RunShell("timeout 120 " + Quote(CommandPath()) + " --quiet" + CommandOptions(settings) + " " +
               Quote(Clip(kind)) + " " + Quote(out));
  EXPECT_EQ(r.status, 0) << r.output;
  return LumaPlanes(out);
}

// `filter` is the melt arguments after the clip: "-filter quorvel ..." or
// nothing for MLT's path alone.
// melt's own messages are kept only when `messages` is set.
ProcessResult MeltClipOnce(const ClipKind& kind, const std::string& filter, const std::string& out,
                           bool messages, const std::string& consumer = "") {
  const std::string clip = Clip(kind);
  return RunMelt(std::string(messages ? "-silent " : "-silent -quiet ") + "-profile " +
                     Quote(ProfileFor(clip)) + " " + Quote(clip) + " " + filter + " -consumer " +
                     Quote("avformat:" + out) + " f=yuv4mpegpipe vcodec=wrapped_avframe an=1 " +
                     kind.consumer + " " + consumer,
                 out);
}

// A render that must succeed: when it fails, the message carries melt's
// output and says whether the same render without the filter fails too
// (then the fault is MLT's or the machine's, not the filter's).
// `consumer` adds to the kind's consumer properties (real_time=-4, say).
ProcessResult MeltClip(const ClipKind& kind, const std::string& filter, const std::string& out,
                       bool messages = false, const std::string& consumer = "") {
  ProcessResult r = MeltClipOnce(kind, filter, out, messages, consumer);
  if (r.status == 0 && IsY4M(out)) return r;
  std::string verdict;
  if (filter.empty()) {
    verdict = "this render has no filter";
  } else {
    const std::string bare = out + ".without-filter.y4m";
    const ProcessResult without = MeltClipOnce(kind, "", bare, false, consumer);
    verdict = without.status == 0 && IsY4M(bare)
                  ? "the same render without the filter succeeds"
                  : "the same render without the filter fails too:\n" + without.output;
  }
  ADD_FAILURE() << "melt left no Y4M file " << out << " (status " << r.status << "); " << verdict
                << "\nmelt's output:\n"
                << r.output;
  return r;
}

std::vector<std::string> RenderMelt(const ClipKind& kind, const Settings& settings,
                                    const std::string& out, const std::string& consumer = "") {
  const ProcessResult r =
      MeltClip(kind, "-filter quorvel" + FilterProperties(settings), out, false, consumer);
  if (r.status != 0 || !IsY4M(out)) return {};
  return LumaPlanes(out);
}

void ExpectSameFrames(const std::vector<std::string>& actual,
                      const std::vector<std::string>& expected, const std::string& what,
                      int frames = kFrames) {
  ASSERT_EQ(actual.size(), size_t(frames)) << what;
  ASSERT_EQ(expected.size(), size_t(frames)) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    size_t differing = 0;
    for (size_t j = 0; j < actual[i].size() && j < expected[i].size(); ++j) {
      differing += actual[i][j] != expected[i][j];
    }
    EXPECT_TRUE(actual[i] == expected[i])
        << what << ": frame " << i << ", " << differing << " luma samples differ";
  }
}

enum class Effect {
  kChanges,  // the settings give another result than `base`
  kSame,     // the settings give the result of `base` (speed only)
};

struct RenderCase {
  const ClipKind* clip;
  Settings base;
  Settings settings;
  Effect effect;
};

std::string CaseName(const RenderCase& c) {
  return std::string(c.clip->name) + " " + c.clip->consumer + ": " + Describe(c.settings);
}

class RenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, LumaIsTheCommandsAndSettingsActAsTheOptions) {
  const RenderCase& c = GetParam();
  std::string dir =
      ScratchDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& ch : dir.replace(0, ScratchDir().size(), "")) ch = ch == '/' ? '_' : ch;
  dir = ScratchDir() + "/" + dir;
  const auto melt = RenderMelt(*c.clip, c.settings, dir + "-melt.y4m");
  const auto command = RunCommand(*c.clip, c.settings, dir + "-command.y4m");
  ExpectSameFrames(melt, command, CaseName(c));

  const auto base = RunCommand(*c.clip, c.base, dir + "-base.y4m");
  if (c.effect == Effect::kSame) {
    ExpectSameFrames(command, base, CaseName(c) + " against " + Describe(c.base));
  } else {
    EXPECT_TRUE(command != base) << CaseName(c) << " gives the command's result for "
                                 << Describe(c.base) << ": the clip does not show the setting";
  }
}

const Settings kDefaults = {};

INSTANTIATE_TEST_SUITE_P(
    Settings, RenderTest,
    testing::Values(
        // Defaults against the clip itself: the filter smooths at all.
        RenderCase{&kTextured, {{"blur-threshold", "0"}}, kDefaults, Effect::kChanges},
        RenderCase{&kTextured422, {{"blur-threshold", "0"}}, kDefaults, Effect::kChanges},
        RenderCase{&kCombed, {{"interlace", "0"}}, kDefaults, Effect::kChanges},
        // Every setting moved from its default, each where the clip shows it.
        RenderCase{&kTextured, kDefaults, {{"blur-threshold", "90"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"low-diff-range", "2"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"low-diff-threshold", "90"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"skin-protect", "0"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"blur-mode2", "0"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"blur5x5", "0"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"show-strength", "1"}}, Effect::kChanges},
        RenderCase{&kTextured, kDefaults, {{"interlace-level", "10"}}, Effect::kChanges},
        RenderCase{&kCombedSlow, kDefaults, {{"interlace-level", "20"}}, Effect::kChanges},
        RenderCase{&kCombedSlow, kDefaults, {{"interlace-count", "20"}}, Effect::kChanges},
        RenderCase{&kCombed, kDefaults, {{"interlace-count2", "0"}}, Effect::kChanges},
        RenderCase{&kCombed,
                   {{"interlace-count2", "0"}},
                   {{"interlace-count2", "0"}, {"interlace-two-pass", "0"}},
                   Effect::kChanges},
        RenderCase{&kCombed,
                   {{"preview", "1"}},
                   {{"show-interlace", "1"}, {"preview", "1"}},
                   Effect::kChanges},
        // interlace=auto: the producer's progressive flag, from the clip's I
        // tag, as the command's --interlace=auto reads the tag itself.
        RenderCase{
            &kCombedTopFirst, {{"interlace", "0"}}, {{"interlace", "auto"}}, Effect::kChanges},
        RenderCase{&kCombedTopFirst, kDefaults, {{"interlace", "auto"}}, Effect::kSame},
        RenderCase{&kCombedProgressive, kDefaults, {{"interlace", "auto"}}, Effect::kChanges},
        RenderCase{
            &kCombedProgressive, {{"interlace", "0"}}, {{"interlace", "auto"}}, Effect::kSame},
        // The interlace view is shown only in preview.
        RenderCase{&kCombed, kDefaults, {{"show-interlace", "1"}}, Effect::kSame},
        // 4:2:2 through MLT's packed format: chroma at its own resolution.
        RenderCase{&kTextured422, kDefaults, {{"skin-protect", "0"}}, Effect::kChanges},
        RenderCase{&kTextured422, kDefaults, {{"show-strength", "1"}}, Effect::kChanges},
        // `threads` is the library's thread count: MLT never slices the
        // filter for it, and the output stays the same.
        RenderCase{&kTextured, kDefaults, {{"threads", "1"}}, Effect::kSame},
        RenderCase{&kTextured, kDefaults, {{"threads", "2"}}, Effect::kSame},
        RenderCase{&kCombed, kDefaults, {{"threads", "3"}}, Effect::kSame},
        RenderCase{&kTexturedParallel, kDefaults, {{"threads", "2"}}, Effect::kSame},
        // Every instruction set gives the same output.
        RenderCase{&kTextured, kDefaults, {{"cpu", "scalar"}}, Effect::kSame},
        RenderCase{&kTexturedParallel, kDefaults, {{"blur-mode2", "0"}}, Effect::kChanges},
        // The consumer's default format, as editors render: the filter
        // sees the producer's 4:2:0 and MLT converts after it.
        RenderCase{&kTexturedDefault, {{"blur-threshold", "0"}}, kDefaults, Effect::kChanges},
        RenderCase{&kTexturedDefault, kDefaults, {{"skin-protect", "0"}}, Effect::kChanges},
        RenderCase{&kTexturedDefault, kDefaults, {{"show-strength", "1"}}, Effect::kChanges},
        RenderCase{&kCombedDefault, {{"interlace", "0"}}, kDefaults, Effect::kChanges},
        RenderCase{&kTexturedParallelDefault, kDefaults, {{"threads", "2"}}, Effect::kSame},
        RenderCase{&kTexturedParallelDefault,
                   kDefaults,
                   {{"low-diff-threshold", "90"}},
                   Effect::kChanges}),
    [](const testing::TestParamInfo<RenderCase>& info) {
      return "case" + std::to_string(info.index);
    });

// Discrete keyframes: each frame gets the value its keyframe holds.
TEST(RenderKeyframes, EachFrameHasItsKeyframesValue) {
  const std::string dir = ScratchDir() + "/keyframes";
  const auto melt = RenderMelt(kTextured, {{"blur-threshold", "0|=5;2|=95"}}, dir + "-melt.y4m");
  const auto low = RunCommand(kTextured, {{"blur-threshold", "5"}}, dir + "-low.y4m");
  const auto high = RunCommand(kTextured, {{"blur-threshold", "95"}}, dir + "-high.y4m");
  ASSERT_EQ(melt.size(), size_t(kFrames));
  ASSERT_EQ(low.size(), size_t(kFrames));
  ASSERT_EQ(high.size(), size_t(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_NE(low[i], high[i]) << "frame " << i << ": the two values give the same result";
    EXPECT_TRUE(melt[i] == (i < 2 ? low[i] : high[i]))
        << "frame " << i << " is not the command's at blur-threshold=" << (i < 2 ? 5 : 95);
  }
}

// A choice by its number or by its name: melt with the one gives the
// command's result with the other. Each clip shows a misread value: the
// combed clip is judged interlaced, and judged so too when marked
// progressive unless the stage follows the mark.
TEST(RenderChoices, AChoiceIsTakenByItsNameAndByItsNumber) {
  struct Case {
    const ClipKind* clip;
    Settings melt, command;
  };
  for (const Case& c : {Case{&kCombed, {{"interlace", "on"}}, {{"interlace", "1"}}},
                        Case{&kCombed, {{"interlace", "off"}}, {{"interlace", "0"}}},
                        Case{&kCombedProgressive, {{"interlace", "2"}}, {{"interlace", "auto"}}},
                        Case{&kCombed, {{"cpu", "sse2"}}, {{"cpu", "sse2"}}}}) {
    const std::string dir = ScratchDir() + "/choices";
    const auto melt = RenderMelt(*c.clip, c.melt, dir + "-melt.y4m");
    const auto command = RunCommand(*c.clip, c.command, dir + "-command.y4m");
    ExpectSameFrames(melt, command,
                     Describe(c.melt) + " against the command's " + CommandOptions(c.command));
  }
}

// Check boxes as true/false and yes/no, whole numbers as editors that keep
// doubles write them: each gives the command's result for the number.
TEST(RenderChoices, CheckBoxesByWordAndWholeNumbersWithAPoint) {
  struct Case {
    Settings melt, command;
  };
  for (const Case& c : {Case{{{"skin-protect", "false"}}, {{"skin-protect", "0"}}},
                        Case{{{"skin-protect", "no"}, {"blur-mode2", "true"}},
                             {{"skin-protect", "0"}, {"blur-mode2", "1"}}},
                        Case{{{"blur-mode2", "no"}, {"show-strength", "yes"}},
                             {{"blur-mode2", "0"}, {"show-strength", "1"}}},
                        Case{{{"blur-threshold", "80.000000"}}, {{"blur-threshold", "80"}}}}) {
    const std::string dir = ScratchDir() + "/words";
    const auto melt = RenderMelt(kTexturedDefault, c.melt, dir + "-melt.y4m");
    const auto command = RunCommand(kTexturedDefault, c.command, dir + "-command.y4m");
    const auto defaults = RunCommand(kTexturedDefault, kDefaults, dir + "-defaults.y4m");
    ASSERT_TRUE(command != defaults) << CommandOptions(c.command) << " does not show on the clip";
    ExpectSameFrames(melt, command,
                     Describe(c.melt) + " against the command's " + CommandOptions(c.command));
  }
}

// How many lines of `output` hold `text`.
int LinesWith(const std::string& output, const std::string& text) {
  int count = 0;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    count += output.substr(start, end - start).find(text) != std::string::npos;
    start = end + 1;
  }
  return count;
}

// A value outside its range, and a text that is no value of its setting
// (words, fractions, nothing, a keyframe of either), is refused by name on
// one line for the whole render, and the frames pass as MLT hands them, the
// way the command refuses such a value rather than taking another.
TEST(RenderRefusal, AValueOutOfRangeOrNotAValueLeavesTheFramesAsTheyCame) {
  const std::string dir = ScratchDir() + "/refused";
  const ProcessResult passed = MeltClip(kTexturedDefault, "", dir + "-passed.y4m");
  ASSERT_EQ(passed.status, 0) << passed.output;
  const auto as_they_came = LumaPlanes(dir + "-passed.y4m");
  for (const Settings& settings : std::vector<Settings>{{{"blur-threshold", "101"}},
                                                        {{"low-diff-range", "3"}},
                                                        {{"threads", "-1"}},
                                                        {{"skin-protect", "2"}},
                                                        {{"cpu", "5"}},
                                                        {{"blur-threshold", "abc"}},
                                                        {{"blur-threshold", "50.9"}},
                                                        {{"blur-threshold", ""}},
                                                        {{"skin-protect", "maybe"}},
                                                        {{"interlace", "yes"}},
                                                        {{"blur-threshold", "0|=20;2|=abc"}},
                                                        {{"blur-threshold", "0|=20;2|=101"}},
                                                        {{"blur-threshold", "0=20;2=40.5"}}}) {
    const ProcessResult refused =
        MeltClip(kTexturedDefault, "-filter quorvel" + FilterProperties(settings),
                 dir + "-refused.y4m", true);
    ASSERT_EQ(refused.status, 0) << refused.output;
    const std::string named = settings[0].first + "=" + settings[0].second;
    EXPECT_EQ(LinesWith(refused.output, named + " is "), 1)
        << Describe(settings) << " is not named on exactly one line of melt's output:\n"
        << refused.output;
    ExpectSameFrames(LumaPlanes(dir + "-refused.y4m"), as_they_came, Describe(settings));
  }
}

// Two filters in one chain: each takes the image the one before gave, as
// the command piped into itself does, on one render thread and on four.
TEST(RenderChain, TwoFiltersActAsTheCommandTwice) {
  struct Case {
    const ClipKind* clip;
    const char* consumer;
  };
  for (const Case& c : {Case{&kTexturedDefault, ""}, Case{&kTexturedLongDefault, "real_time=-4"}}) {
    const std::string dir = ScratchDir() + "/chain-" + c.clip->name;
    const std::string what = std::string("two filters ") + c.consumer;
    const auto once = RunCommand(*c.clip, {{"blur-threshold", "30"}}, dir + "-once.y4m");
    const ProcessResult r = MeltClip(
        *c.clip,
        "-filter quorvel blur-threshold=30 -filter quorvel blur-threshold=70 skin-protect=0",
        dir + "-melt.y4m", false, c.consumer);
    ASSERT_EQ(r.status, 0) << r.output;
    const ProcessResult command =
        RunShell("timeout 120 " + Quote(CommandPath()) + " --quiet --blur-threshold=30 " +
                 Quote(Clip(*c.clip)) + " - | timeout 120 " + Quote(CommandPath()) +
                 " --quiet --blur-threshold=70 --skin-protect=0 - " + Quote(dir + "-command.y4m"));
    ASSERT_EQ(command.status, 0) << command.output;
    const auto twice = LumaPlanes(dir + "-command.y4m");
    ASSERT_TRUE(twice != once) << what << ": the second filter does not show";
    ExpectSameFrames(LumaPlanes(dir + "-melt.y4m"), twice, what, c.clip->frames);
  }
}

// Frames marked progressive that the settings' interlace=on judges
// interlaced: one line for the whole render, with the count and the way
// out, and the frames as they are filtered without it. No line where the
// stage follows the mark, is off, finds no combs or the frames are marked
// interlaced.
TEST(RenderInterlaceNote, ProgressiveFramesJudgedInterlacedAreToldOnce) {
  struct Case {
    const ClipKind* clip;
    Settings settings;
    bool note;
  };
  const std::string note = "marked progressive were judged interlaced";
  for (const Case& c :
       {Case{&kCombedProgressive, kDefaults, true},
        Case{&kCombedProgressive, {{"interlace", "on"}, {"threads", "1"}}, true},
        Case{&kCombedProgressive, {{"interlace", "auto"}}, false},
        Case{&kCombedProgressive, {{"interlace", "off"}}, false},
        Case{&kTextured, kDefaults, false}, Case{&kCombedTopFirst, kDefaults, false},
        // Frames on four render threads at once, counted by every context.
        Case{&kCombedProgressiveLong, kDefaults, true},
        Case{&kCombedProgressiveLong, {{"interlace", "auto"}}, false}}) {
    const std::string dir = ScratchDir() + "/note";
    const ProcessResult r = MeltClip(*c.clip, "-filter quorvel" + FilterProperties(c.settings),
                                     dir + "-melt.y4m", true);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string what =
        std::string(c.clip->name) + " " + c.clip->consumer + " " + Describe(c.settings);
    if (c.note) {
      EXPECT_EQ(LinesWith(r.output, note), 1) << what << ":\n" << r.output;
      // melt may filter a clip's last frame more than once at its end.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.output, m, std::regex("(\\d+) of (\\d+) frames " + note)))
          << r.output;
      EXPECT_EQ(m[1], m[2]) << what << ": every frame of the clip is judged interlaced";
      EXPECT_GE(std::stoi(m[1]), c.clip->frames) << what << ": not every frame counted";
      EXPECT_EQ(LinesWith(r.output, "interlace=auto trusts the stream"), 1) << r.output;
    } else {
      EXPECT_EQ(LinesWith(r.output, note), 0) << what << ":\n" << r.output;
    }
    ExpectSameFrames(LumaPlanes(dir + "-melt.y4m"),
                     RunCommand(*c.clip, c.settings, dir + "-command.y4m"), what, c.clip->frames);
  }
}

// MLT's render threads (the consumer's real_time: -1, melt's default, one
// thread; -N, N threads at once, as the editors' exports render; 1 one
// thread that may drop frames, which a clip this small never makes it do)
// and the threads setting split over the frames in flight: every frame is
// the command's, through MLT's planar 4:2:0 and its default format alike.
TEST(RenderThreads, EveryRenderThreadCountGivesTheCommandsFrames) {
  struct Case {
    const ClipKind* clip;
    Settings settings;
    std::vector<int> real_times;
  };
  for (const Case& c :
       {Case{&kTexturedLong, kDefaults, {-1, -2, -4, -8, 1}},
        Case{&kTexturedLongDefault, kDefaults, {-1, -4, -8}},
        // Fewer threads than frames in flight: one each.
        Case{&kTexturedLong, {{"threads", "1"}}, {-4}},
        Case{&kTexturedLong, {{"threads", "3"}, {"blur-mode2", "1"}}, {-8}},
        Case{&kCombedProgressiveLong, {{"interlace", "on"}, {"blur5x5", "1"}}, {-2}}}) {
    const std::string dir = ScratchDir() + "/threads-" + c.clip->name;
    const auto command = RunCommand(*c.clip, c.settings, dir + "-command.y4m");
    const auto unfiltered = RunCommand(*c.clip, {{"blur-threshold", "0"}}, dir + "-unfiltered.y4m");
    ASSERT_TRUE(command != unfiltered) << Describe(c.settings) << " changes nothing on the clip";
    for (int real_time : c.real_times) {
      const std::string consumer = "real_time=" + std::to_string(real_time);
      const std::string what = std::string(c.clip->name) + " " + c.clip->consumer + " " + consumer +
                               ": " + Describe(c.settings);
      ExpectSameFrames(RenderMelt(*c.clip, c.settings, dir + "-melt.y4m", consumer), command, what,
                       c.clip->frames);
    }
  }
}

// Keyframed properties on several render threads: each frame reads its own
// position's values whichever thread renders it, so the frames are those of
// one render thread, and each discrete keyframe's frames the command's at
// its value.
TEST(RenderThreads, KeyframesGiveTheFramesOfOneRenderThread) {
  const std::string dir = ScratchDir() + "/threads-keyframes";
  const Settings interpolated = {{"blur-threshold", "0=10;23=95"},
                                 {"low-diff-threshold", "0=90;23=20"}};
  const auto one = RenderMelt(kTexturedLong, interpolated, dir + "-one.y4m", "real_time=-1");
  ASSERT_EQ(one.size(), size_t(kLongFrames));
  // The last frame's values are not the first's.
  const auto first_values = RenderMelt(
      kTexturedLong, {{"blur-threshold", "10"}, {"low-diff-threshold", "90"}}, dir + "-flat.y4m");
  ASSERT_EQ(first_values.size(), size_t(kLongFrames));
  ASSERT_EQ(one.front(), first_values.front()) << "the first keyframe does not hold at frame 0";
  ASSERT_NE(one.back(), first_values.back()) << "the keyframes do not show";
  for (const char* consumer : {"real_time=-4", "real_time=-8"}) {
    ExpectSameFrames(RenderMelt(kTexturedLong, interpolated, dir + "-many.y4m", consumer), one,
                     std::string("interpolated keyframes, ") + consumer, kLongFrames);
  }

  const auto melt = RenderMelt(kTexturedLong, {{"blur-threshold", "0|=5;12|=95"}},
                               dir + "-discrete.y4m", "real_time=-4");
  const auto low = RunCommand(kTexturedLong, {{"blur-threshold", "5"}}, dir + "-low.y4m");
  const auto high = RunCommand(kTexturedLong, {{"blur-threshold", "95"}}, dir + "-high.y4m");
  ASSERT_EQ(melt.size(), size_t(kLongFrames));
  ASSERT_EQ(low.size(), size_t(kLongFrames));
  ASSERT_EQ(high.size(), size_t(kLongFrames));
  for (int i = 0; i < kLongFrames; ++i) {
    ASSERT_NE(low[i], high[i]) << "frame " << i << ": the two values give the same result";
    EXPECT_TRUE(melt[i] == (i < 12 ? low[i] : high[i]))
        << "real_time=-4, frame " << i
        << " is not the command's at blur-threshold=" << (i < 12 ? 5 : 95);
  }
}

// A refused property on several render threads is still named on one line
// for the whole render, and every frame passes as it came.
TEST(RenderThreads, ARefusedValueIsToldOnceWhateverTheThreads) {
  const std::string dir = ScratchDir() + "/threads-refused";
  const ProcessResult passed =
      MeltClip(kTexturedLongDefault, "", dir + "-passed.y4m", false, "real_time=-4");
  ASSERT_EQ(passed.status, 0) << passed.output;
  const auto as_they_came = LumaPlanes(dir + "-passed.y4m");
  for (const Settings& settings :
       std::vector<Settings>{{{"blur-threshold", "101"}},
                             {{"skin-protect", "maybe"}},
                             {{"threads", "2000"}},
                             {{"blur-threshold", "0|=20;12|=101"}},
                             {{"blur-threshold", "40"}, {"interlace", "yes"}}}) {
    for (const char* consumer : {"real_time=-4", "real_time=-8"}) {
      const ProcessResult refused =
          MeltClip(kTexturedLongDefault, "-filter quorvel" + FilterProperties(settings),
                   dir + "-refused.y4m", true, consumer);
      ASSERT_EQ(refused.status, 0) << refused.output;
      const auto& [name, text] = settings.back();
      EXPECT_EQ(LinesWith(refused.output, name + "=" + text + " is "), 1)
          << Describe(settings) << " " << consumer
          << " is not named on exactly one line of melt's output:\n"
          << refused.output;
      ExpectSameFrames(LumaPlanes(dir + "-refused.y4m"), as_they_came,
                       Describe(settings) + " " + consumer, kLongFrames);
    }
  }
}

}  // namespace
}  // namespace qvmlt

namespace qvmlt {
namespace {

// Pictures of MLT's RGB formats (an image producer gives a PNG's RGBA or
// RGB as it is): the filter takes them through the library's RGB layout,
// with no round trip through 4:2:0, so a pixel it leaves alone keeps its
// bytes, in MLT's RGB output and in the consumer's default Y4M alike.
struct RgbCase {
  const char* name;
  const char* graph;
  const char* consumer;  // the consumer's properties and its output's kind
  bool y4m;
  // The consumer of the render without the filter, when not `consumer`.
  // MLT makes Y'CbCr of a 24-bit RGB picture by one path when the consumer
  // asks the producer for it and by another when a service in the chain
  // takes the RGB (the luma of all but the first frame differs, with no
  // filter at all): the render to compare with is the one that takes RGB.
  const char* bare_consumer = nullptr;
};

const RgbCase kRgbCases[] = {
    {"rgba",
     "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t,format=rgba,"
     "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='128+X/2'",
     "f=rawvideo vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba", false},
    {"rgba", nullptr, "f=yuv4mpegpipe vcodec=wrapped_avframe pix_fmt=yuv420p", true},
    {"rgb", "testsrc2=size=176x112:rate=25,noise=alls=14:allf=t,format=rgb24",
     "f=rawvideo vcodec=rawvideo pix_fmt=rgb24 mlt_image_format=rgb", false},
    {"rgb", nullptr, "f=yuv4mpegpipe vcodec=wrapped_avframe pix_fmt=yuv420p", true,
     "f=yuv4mpegpipe vcodec=wrapped_avframe pix_fmt=yuv420p mlt_image_format=rgb"},
};

std::string RgbPicture(const RgbCase& c) {
  for (const RgbCase& other : kRgbCases) {
    if (other.graph && std::string(other.name) == c.name) return MakePicture(c.name, other.graph);
  }
  return "";
}

ProcessResult MeltPicture(const RgbCase& c, const std::string& filter, const std::string& out,
                          const char* consumer) {
  const std::string picture = RgbPicture(c);
  // A profile of the picture's size, so that nothing is scaled.
  const std::string profile = ScratchDir() + "/rgb.profile";
  std::ofstream(profile) << "description=176x112\nframe_rate_num=25\nframe_rate_den=1\n"
                            "width=176\nheight=112\nprogressive=1\nsample_aspect_num=1\n"
                            "sample_aspect_den=1\ndisplay_aspect_num=11\ndisplay_aspect_den=7\n"
                            "colorspace=709\n";
  return RunMelt("-silent -quiet -profile " + Quote(profile) + " " + Quote("avformat:" + picture) +
                     " out=" + std::to_string(kFrames - 1) + " " + filter + " -consumer " +
                     Quote("avformat:" + out) + " an=1 " + consumer,
                 out);
}

class RenderRgbTest : public testing::TestWithParam<RgbCase> {};

TEST_P(RenderRgbTest, PixelsTheFilterLeavesAloneKeepTheirBytes) {
  const RgbCase& c = GetParam();
  if (!LibraryTakesLayout(QUORVEL_RGBA)) {
    GTEST_SKIP() << "the library does not take QUORVEL_RGBA pictures yet";
  }
  const std::string dir = ScratchDir() + "/" + c.name + (c.y4m ? "-y4m" : "-raw");
  const std::string bare = dir + "-bare", untouched = dir + "-untouched", filtered = dir + "-out";
  for (const auto& [filter, out] : {std::pair<std::string, std::string>{"", bare},
                                    {"-filter quorvel low-diff-threshold=0", untouched},
                                    {"-filter quorvel", filtered}}) {
    const ProcessResult r = MeltPicture(
        c, filter, out, filter.empty() && c.bare_consumer ? c.bare_consumer : c.consumer);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  const std::string what = std::string(c.name) + " through " + c.consumer;
  if (c.y4m) {
    ExpectSameFrames(LumaPlanes(untouched), LumaPlanes(bare), what);
  } else {
    EXPECT_TRUE(ReadFile(untouched) == ReadFile(bare))
        << what << ": low-diff-threshold=0 changed pixels";
  }
  const std::string bytes = ReadFile(bare), out = ReadFile(filtered);
  ASSERT_EQ(bytes.size(), out.size()) << what;
  EXPECT_NE(bytes, out) << what << ": the defaults change nothing";
  if (std::string(c.name) == "rgba" && !c.y4m) {
    size_t alpha_changed = 0;
    for (size_t i = 3; i < bytes.size(); i += 4) alpha_changed += bytes[i] != out[i];
    EXPECT_EQ(alpha_changed, 0u) << what << ": alpha changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderRgbTest, testing::ValuesIn(kRgbCases),
                         [](const testing::TestParamInfo<RgbCase>& info) {
                           return std::string(info.param.name) + (info.param.y4m ? "Y4m" : "Raw");
                         });

}  // namespace
}  // namespace qvmlt
