// melt renders Y4M clips through -filter quorvel, headless, and the luma of
// every frame must be the command's on the same clip with the same settings.
// MLT's own path does not keep chroma exact (not even with no filter), so
// only luma is compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mlt/mlt_test_support.h"

namespace qvmlt {
namespace {

// The clips, and how melt is told to render each: 4:2:0 through MLT's
// planar 8-bit format, 4:2:2 through its default packed one.
struct ClipKind {
  const char* name;
  const char* graph;
  const char* pix_fmt;
  const char* consumer;          // the consumer's properties beyond the Y4M file's
  const char* field_order = "";  // ffmpeg's for the clip; "" for its default (Ip)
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

constexpr int kFrames = 4;

std::string Clip(const ClipKind& kind) {
  return MakeClip(kind.name, kind.graph, kind.pix_fmt, kFrames, kind.field_order);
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
ProcessResult MeltClip(const ClipKind& kind, const std::string& filter, const std::string& out,
                       bool messages = false) {
  return RunMelt(std::string(messages ? "-silent " : "-silent -quiet ") + Quote(Clip(kind)) + " " +
                     filter + " -consumer " + Quote("avformat:" + out) +
                     " f=yuv4mpegpipe vcodec=wrapped_avframe an=1 " + kind.consumer,
                 out);
}

std::vector<std::string> RenderMelt(const ClipKind& kind, const Settings& settings,
                                    const std::string& out) {
  const ProcessResult r = MeltClip(kind, "-filter quorvel" + FilterProperties(settings), out);
  EXPECT_EQ(r.status, 0) << r.output;
  return LumaPlanes(out);
}

void ExpectSameFrames(const std::vector<std::string>& actual,
                      const std::vector<std::string>& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), size_t(kFrames)) << what;
  ASSERT_EQ(expected.size(), size_t(kFrames)) << what;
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
        RenderCase{&kTexturedParallel, kDefaults, {{"blur-mode2", "0"}}, Effect::kChanges}),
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

// A value outside its range is refused by name and the frames pass as MLT
// hands them, the way the command refuses it rather than taking another.
TEST(RenderRefusal, AValueOutOfRangeLeavesTheFramesAsTheyCame) {
  const std::string dir = ScratchDir() + "/refused";
  for (const Settings& settings : std::vector<Settings>{{{"blur-threshold", "101"}},
                                                        {{"low-diff-range", "3"}},
                                                        {{"threads", "-1"}},
                                                        {{"skin-protect", "2"}},
                                                        {{"cpu", "5"}}}) {
    const ProcessResult passed = MeltClip(kTextured, "", dir + "-passed.y4m");
    ASSERT_EQ(passed.status, 0) << passed.output;
    const ProcessResult refused = MeltClip(
        kTextured, "-filter quorvel" + FilterProperties(settings), dir + "-refused.y4m", true);
    ASSERT_EQ(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find(settings[0].first + "=" + settings[0].second), std::string::npos)
        << Describe(settings) << " is not named in melt's output: " << refused.output;
    ExpectSameFrames(LumaPlanes(dir + "-refused.y4m"), LumaPlanes(dir + "-passed.y4m"),
                     Describe(settings));
  }
}

}  // namespace
}  // namespace qvmlt
