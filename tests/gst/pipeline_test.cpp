// SPDX-License-Identifier: BSD-2-Clause
// gst-launch-1.0 pipelines through the element against the command on the
// same frames: raw files through rawvideoparse in every format the element
// takes, two elements behind a tee, a compressed file through decodebin, and
// what the element refuses or fails on.
#include <gtest/gtest.h>
#include <quorvel/quorvel.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {

// Every format the element is meant to take, named here rather than taken
// from the element, so that one it drops or mislabels fails.
const GstVideoFormat kFormats[] = {
    GST_VIDEO_FORMAT_I420,      GST_VIDEO_FORMAT_Y42B,      GST_VIDEO_FORMAT_Y444,
    GST_VIDEO_FORMAT_Y41B,      GST_VIDEO_FORMAT_GRAY8,     GST_VIDEO_FORMAT_I420_10LE,
    GST_VIDEO_FORMAT_I420_12LE, GST_VIDEO_FORMAT_I422_10LE, GST_VIDEO_FORMAT_I422_12LE,
    GST_VIDEO_FORMAT_Y444_10LE, GST_VIDEO_FORMAT_Y444_12LE, GST_VIDEO_FORMAT_Y444_16LE,
    GST_VIDEO_FORMAT_GRAY16_LE,
};

// Settings away from the defaults, taken in turn by the formats: each mode,
// block size, check box and view, and a thread count.
const Settings kChangedSettings[] = {
    {{"blur-threshold", 90}, {"blur-mode2", 0}},
    {{"low-diff-range", 2}, {"low-diff-threshold", 85}, {"blur5x5", 0}},
    {{"skin-protect", 0}, {"blur-threshold", 25}},
    {{"show-strength", 1}},
    {{"low-diff-range", 1}, {"blur-threshold", 100}, {"threads", 1}},
    {{"interlace", 0}, {"low-diff-threshold", 10}},
    {{"interlace-two-pass", 0}, {"interlace-level", 20}, {"interlace-count", 5}},
    {{"blur-mode2", 0}, {"blur5x5", 0}, {"threads", 3}},
};

struct PipelineCase {
  std::string name;
  GstVideoFormat format;
  int width, height;
  Range range;
  Settings settings;
  Content content = Content::kTextured;
  bool interlaced = false;
  size_t extra_stride = 0;          // 0: rawvideoparse's own layout; else rows this much longer
  bool filter_changes_luma = true;  // false for frames too small to smooth
};

void PrintTo(const PipelineCase& c, std::ostream* os) {
  *os << c.name;
}

std::string FormatName(GstVideoFormat format) {
  return gst_video_format_to_string(format);
}

std::vector<PipelineCase> PipelineCases() {
  std::vector<PipelineCase> cases;
  size_t next = 0;
  for (GstVideoFormat format : kFormats) {
    for (Range range : {Range::kLimited, Range::kFull}) {
      const std::string prefix =
          FormatName(format) + (range == Range::kFull ? "_full" : "_limited");
      cases.push_back({prefix + "_defaults", format, 37, 23, range, {}});
      const size_t k = next++ % std::size(kChangedSettings);
      cases.push_back(
          {prefix + "_changed" + std::to_string(k), format, 37, 23, range, kChangedSettings[k]});
    }
  }
  // No colorimetry in the caps, no colour range in the Y4M header: limited
  // for both, though GStreamer's own default for grey is the full range.
  for (GstVideoFormat format :
       {GST_VIDEO_FORMAT_GRAY8, GST_VIDEO_FORMAT_GRAY16_LE, GST_VIDEO_FORMAT_I420}) {
    cases.push_back({FormatName(format) + "_unstated", format, 37, 23, Range::kUnstated, {}});
  }
  // Interlaced caps: the interlace stage still judges each frame, the even
  // frames combed and the odd ones not.
  const Settings view = {
      {"interlace-count", 5}, {"interlace-level", 30}, {"preview", 1}, {"show-interlace", 1}};
  cases.push_back({"I420_interlaced_defaults",
                   GST_VIDEO_FORMAT_I420,
                   96,
                   64,
                   Range::kLimited,
                   {},
                   Content::kCombed,
                   true});
  cases.push_back({"I420_interlaced_view", GST_VIDEO_FORMAT_I420, 96, 64, Range::kLimited, view,
                   Content::kCombed, true});
  cases.push_back({"I422_10LE_interlaced_view", GST_VIDEO_FORMAT_I422_10LE, 95, 64, Range::kFull,
                   view, Content::kCombed, true});
  cases.push_back({"GRAY16_LE_interlaced_separate_fields",
                   GST_VIDEO_FORMAT_GRAY16_LE,
                   96,
                   64,
                   Range::kLimited,
                   {{"interlace-count", 5}, {"interlace-level", 30}},
                   Content::kCombed,
                   true});
  // Rows longer than GStreamer's default: the element follows the strides it
  // is given and leaves the bytes past each row alone.
  cases.push_back({"I420_padded",
                   GST_VIDEO_FORMAT_I420,
                   37,
                   23,
                   Range::kLimited,
                   {},
                   Content::kTextured,
                   false,
                   12});
  cases.push_back({"Y41B_padded",
                   GST_VIDEO_FORMAT_Y41B,
                   37,
                   23,
                   Range::kFull,
                   {},
                   Content::kTextured,
                   false,
                   5});
  cases.push_back({"Y444_12LE_padded", GST_VIDEO_FORMAT_Y444_12LE, 37, 23, Range::kLimited,
                   kChangedSettings[0], Content::kTextured, false, 6});
  cases.push_back({"GRAY16_LE_padded",
                   GST_VIDEO_FORMAT_GRAY16_LE,
                   37,
                   23,
                   Range::kFull,
                   {},
                   Content::kTextured,
                   false,
                   2});
  // The instruction set: the scalar kernels and the best the processor has,
  // each against the command at the same level, for both smoothing modes.
  for (int cpu : {QUORVEL_CPU_SCALAR, QUORVEL_CPU_AUTO}) {
    for (int weighted : {1, 0}) {
      cases.push_back({"I420_10LE_cpu_" + ChoiceName("cpu", cpu) + (weighted ? "" : "_average"),
                       GST_VIDEO_FORMAT_I420_10LE,
                       96,
                       64,
                       Range::kLimited,
                       {{"cpu", cpu}, {"blur-mode2", weighted}}});
    }
  }
  // Frames at the smallest sizes.
  cases.push_back({"Y41B_1x1", GST_VIDEO_FORMAT_Y41B, 1, 1, Range::kLimited, {}});
  cases.push_back({"I420_10LE_3x1", GST_VIDEO_FORMAT_I420_10LE, 3, 1, Range::kFull, {}});
  cases.push_back({"GRAY8_1x5", GST_VIDEO_FORMAT_GRAY8, 1, 5, Range::kLimited, {}});
  cases.push_back({"Y444_16LE_2x2_strength",
                   GST_VIDEO_FORMAT_Y444_16LE,
                   2,
                   2,
                   Range::kLimited,
                   {{"show-strength", 1}}});
  for (PipelineCase& c : cases) {
    if (c.width * c.height < 16)
      c.filter_changes_luma = c.settings == Settings{{"show-strength", 1}};
  }
  return cases;
}

class Pipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(Pipeline, GivesTheCommandsBytes) {
  const PipelineCase& c = GetParam();
  Clip clip = MakeClip(c.format, c.width, c.height, c.range, 3, c.content, 0x51a7);
  clip.interlaced = c.interlaced;
  const std::vector<Frame> expected = CommandOutput(clip, c.settings);
  // A case the filter leaves alone would pass for an element that does nothing.
  if (c.filter_changes_luma) {
    ASSERT_TRUE(LumaDiffers(expected, clip.frames)) << "the command left the clip unchanged";
  }
  // And one whose range did not matter would pass for an element that ignores it.
  if (c.range != Range::kLimited && c.filter_changes_luma) {
    Clip limited = clip;
    limited.range = c.range == Range::kFull ? Range::kLimited : Range::kFull;
    ASSERT_NE(CompareFrames(CommandOutput(limited, c.settings), expected), "")
        << "the other range gives the same frames";
  }

  const RawLayout layout = c.extra_stride
                               ? PaddedLayout(c.format, c.width, c.height, c.extra_stride)
                               : DefaultLayout(c.format, c.width, c.height);
  TempDir dir;
  const std::string input = RawFrames(clip, layout);
  WriteFile(dir / "in.raw", input);
  const ProcessResult r =
      GstLaunch("filesrc location='" + (dir / "in.raw") + "' ! " +
                RawVideoParse(clip, c.extra_stride ? &layout : nullptr) + " ! quorvel" +
                ElementProperties(c.settings) + " ! filesink location='" + (dir / "out.raw") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CompareRaw(ReadFile(dir / "out.raw"), layout, PlaneShapes(c.format, c.width, c.height),
                       expected, input),
            "")
      << Describe(c.settings);
}

INSTANTIATE_TEST_SUITE_P(Formats, Pipeline, ::testing::ValuesIn(PipelineCases()),
                         [](const auto& info) { return info.param.name; });

// The interlaced cases prove something only if the command judged the combed
// frames interlaced and the others not: the view marks a frame judged
// interlaced with red chroma.
TEST(InterlacedClip, IsJudgedFrameByFrame) {
  Clip clip = MakeClip(GST_VIDEO_FORMAT_I420, 96, 64, Range::kLimited, 3, Content::kCombed, 0x51a7);
  clip.interlaced = true;
  const std::vector<Frame> view = CommandOutput(
      clip,
      {{"interlace-count", 5}, {"interlace-level", 30}, {"preview", 1}, {"show-interlace", 1}});
  ASSERT_EQ(view.size(), 3u);
  const auto red = [](const Frame& f) { return f[2].find(char(240)) != std::string::npos; };
  EXPECT_TRUE(red(view[0]));
  EXPECT_FALSE(red(view[1]));
  EXPECT_TRUE(red(view[2]));
}

// interlace=auto in gst-launch-1.0: progressive caps turn the interlace
// stage off, interleaved ones on, as the command's --interlace=auto does
// with the Y4M tags Ip and It that stand for them; each result must differ
// from the other choice's, or the test could not see the caps ignored.
TEST(InterlaceAuto, FollowsTheCapsInterlaceMode) {
  const Settings combs = {{"interlace-count", 5}, {"interlace-level", 30}};
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interleaved caps" : "progressive caps");
    Clip clip =
        MakeClip(GST_VIDEO_FORMAT_I420, 96, 64, Range::kLimited, 3, Content::kCombed, 0x51a7);
    clip.interlaced = interlaced;
    Settings automatic = combs, stage = combs;
    automatic.emplace_back("interlace", kInterlaceAuto);
    stage.emplace_back("interlace", interlaced ? 1 : 0);
    Settings other = combs;
    other.emplace_back("interlace", interlaced ? 0 : 1);
    const std::vector<Frame> expected = CommandOutput(clip, automatic);
    ASSERT_EQ(CompareFrames(expected, CommandOutput(clip, stage)), "");
    ASSERT_NE(CompareFrames(expected, CommandOutput(clip, other)), "")
        << "the interlace stage makes no difference to this clip";

    const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
    TempDir dir;
    const std::string input = RawFrames(clip, layout);
    WriteFile(dir / "in.raw", input);
    for (const Settings* settings : {&automatic, &stage}) {
      const ProcessResult r = GstLaunch(
          "filesrc location='" + (dir / "in.raw") + "' ! " + RawVideoParse(clip) + " ! quorvel" +
          ElementProperties(*settings) + " ! filesink location='" + (dir / "out.raw") + "'");
      ASSERT_EQ(r.status, 0) << r.output;
      EXPECT_EQ(CompareRaw(ReadFile(dir / "out.raw"), layout,
                           PlaneShapes(clip.format, clip.width, clip.height), expected, input),
                "")
          << Describe(*settings);
    }
  }
}

struct TrapCase {
  std::string name;
  bool interlaced_caps;
  int interlace;  // the setting
  Content content;
  int told;  // frames the warning must count as judged interlaced; 0: no warning
};

void PrintTo(const TrapCase& c, std::ostream* os) {
  *os << c.name;
}

class InterlaceTrap : public ::testing::TestWithParam<TrapCase> {};

// Progressive caps, interlace=on and frames judged interlaced: one warning at
// the end of the stream counts them and names interlace=auto; the frames are
// the command's all the same. Any other case says nothing.
TEST_P(InterlaceTrap, OneWarningAtTheEndWhenProgressiveFramesAreJudgedInterlaced) {
  const TrapCase& c = GetParam();
  Clip clip = MakeClip(GST_VIDEO_FORMAT_I420, 96, 64, Range::kLimited, 3, c.content, 0x51a7);
  clip.interlaced = c.interlaced_caps;
  const Settings settings = {
      {"interlace-count", 5}, {"interlace-level", 30}, {"interlace", c.interlace}};
  const std::vector<Frame> expected = CommandOutput(clip, settings);
  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  TempDir dir;
  const std::string input = RawFrames(clip, layout);
  WriteFile(dir / "in.raw", input);
  const ProcessResult r = GstLaunch(
      "filesrc location='" + (dir / "in.raw") + "' ! " + RawVideoParse(clip) + " ! quorvel" +
          ElementProperties(settings) + " ! filesink location='" + (dir / "out.raw") + "'",
      false);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CompareRaw(ReadFile(dir / "out.raw"), layout,
                       PlaneShapes(clip.format, clip.width, clip.height), expected, input),
            "");
  const std::string warning = "WARNING: from element /GstPipeline:pipeline0/GstQuorvel:quorvel0: ";
  int warnings = 0;
  for (size_t at = r.output.find(warning); at != std::string::npos;
       at = r.output.find(warning, at + 1))
    ++warnings;
  EXPECT_EQ(warnings, c.told ? 1 : 0) << r.output;
  if (c.told) {
    const std::string count = std::to_string(c.told) + " of 3 frames were judged interlaced";
    EXPECT_NE(r.output.find(warning + count), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("interlace=auto trusts the caps"), std::string::npos) << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Caps, InterlaceTrap,
    ::testing::Values(TrapCase{"progressive_on_combed", false, 1, Content::kCombed, 2},
                      TrapCase{"progressive_on_not_combed", false, 1, Content::kTextured, 0},
                      TrapCase{"progressive_auto_combed", false, kInterlaceAuto, Content::kCombed,
                               0},
                      TrapCase{"progressive_off_combed", false, 0, Content::kCombed, 0},
                      TrapCase{"interlaced_on_combed", true, 1, Content::kCombed, 0}),
    [](const auto& info) { return info.param.name; });

// Two elements behind a tee share their input buffers; each must filter with
// its own settings and leave the other's frames alone.
TEST(Tee, EachElementGivesItsOwnResult) {
  const Settings a = {{"blur-threshold", 15}};
  const Settings b = {{"blur-threshold", 95}, {"blur-mode2", 0}, {"skin-protect", 0}};
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420_10LE, 41, 30, Range::kLimited, 4, Content::kTextured, 0x7ee);
  const std::vector<Frame> expected_a = CommandOutput(clip, a);
  const std::vector<Frame> expected_b = CommandOutput(clip, b);
  ASSERT_NE(CompareFrames(expected_a, expected_b), "") << "the two settings give the same frames";

  const RawLayout layout = DefaultLayout(clip.format, clip.width, clip.height);
  const auto shapes = PlaneShapes(clip.format, clip.width, clip.height);
  TempDir dir;
  const std::string input = RawFrames(clip, layout);
  WriteFile(dir / "in.raw", input);
  const ProcessResult r = GstLaunch(
      "filesrc location='" + (dir / "in.raw") + "' ! " + RawVideoParse(clip) +
      " ! tee name=t t. ! queue ! quorvel" + ElementProperties(a) + " ! filesink location='" +
      (dir / "a.raw") + "' t. ! queue ! quorvel" + ElementProperties(b) + " ! filesink location='" +
      (dir / "b.raw") + "' t. ! queue ! filesink location='" + (dir / "untouched.raw") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CompareRaw(ReadFile(dir / "a.raw"), layout, shapes, expected_a, input), "");
  EXPECT_EQ(CompareRaw(ReadFile(dir / "b.raw"), layout, shapes, expected_b, input), "");
  EXPECT_EQ(ReadFile(dir / "untouched.raw"), input) << "a branch without the element changed";
}

struct DecodeCase {
  std::string name;
  GstVideoFormat format;
  std::string pix_fmt;
  Range range;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class Decodebin : public ::testing::TestWithParam<DecodeCase> {};

// A real compressed file: lossless VP9 made by ffmpeg, decoded by decodebin,
// so the element's frames are the clip's and the result is the command's.
TEST_P(Decodebin, CompressedFilePlaysToTheEnd) {
  const DecodeCase& c = GetParam();
  const Settings settings = {{"blur-threshold", 70}};
  const Clip clip = MakeClip(c.format, 40, 24, c.range, 6, Content::kTextured, 0xdec);
  const std::vector<Frame> expected = CommandOutput(clip, settings);
  TempDir dir;
  WriteFile(dir / "in.y4m", Y4mStream(clip));
  const ProcessResult encoded = RunOutsideProgram(
      "ffmpeg -nostdin -y -v error -i '" + (dir / "in.y4m") + "' -c:v libvpx-vp9 -lossless 1 " +
          "-pix_fmt " + c.pix_fmt + " -color_range " + (c.range == Range::kFull ? "pc" : "tv") +
          " '" + (dir / "clip.webm") + "'",
      false);
  ASSERT_EQ(encoded.status, 0) << encoded.output;

  const ProcessResult r =
      GstLaunch("filesrc location='" + (dir / "clip.webm") + "' ! decodebin ! quorvel" +
                ElementProperties(settings) + " ! filesink location='" + (dir / "out.raw") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  // The decoder's padding is its own: only the samples are compared.
  EXPECT_EQ(CompareRaw(ReadFile(dir / "out.raw"), DefaultLayout(c.format, 40, 24),
                       PlaneShapes(c.format, 40, 24), expected, ""),
            "");
}

INSTANTIATE_TEST_SUITE_P(Vp9, Decodebin,
                         ::testing::Values(DecodeCase{"I420_limited", GST_VIDEO_FORMAT_I420,
                                                      "yuv420p", Range::kLimited},
                                           DecodeCase{"I420_10LE_full", GST_VIDEO_FORMAT_I420_10LE,
                                                      "yuv420p10le", Range::kFull}),
                         [](const auto& info) { return info.param.name; });

struct RefusedCase {
  std::string name;
  std::string caps;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Caps the element cannot take fail negotiation when the pipeline is linked,
// while the same source plays without the element. (Caps refused once
// streaming has begun end in the same refusal, but gst-launch-1.0 1.22 now
// and then hangs on such an error with any element, so the test links.)
TEST_P(Refused, AtNegotiation) {
  const RefusedCase& c = GetParam();
  const std::string source = "videotestsrc num-buffers=1 ! " + c.caps + " ! ";
  const ProcessResult without = GstLaunch(source + "fakesink");
  ASSERT_EQ(without.status, 0) << without.output;
  const ProcessResult with = GstLaunch(source + "quorvel ! fakesink");
  EXPECT_EQ(with.status, 1) << with.output;
  EXPECT_NE(with.output.find("quorvel0 can't handle caps"), std::string::npos) << with.output;
}

INSTANTIATE_TEST_SUITE_P(
    Caps, Refused,
    ::testing::Values(RefusedCase{"NV16", "video/x-raw,format=NV16,width=16,height=16"},
                      RefusedCase{"RGB", "video/x-raw,format=RGB,width=16,height=16"},
                      RefusedCase{"ARGB", "video/x-raw,format=ARGB,width=16,height=16"},
                      RefusedCase{"P010_10BE", "video/x-raw,format=P010_10BE,width=16,height=16"},
                      RefusedCase{"YV12", "video/x-raw,format=YV12,width=16,height=16"},
                      RefusedCase{"GRAY10_LE32",
                                  "video/x-raw,format=GRAY10_LE32,width=18,height=16"},
                      RefusedCase{"I420_10BE", "video/x-raw,format=I420_10BE,width=16,height=16"},
                      RefusedCase{"GRAY16_BE", "video/x-raw,format=GRAY16_BE,width=16,height=16"},
                      RefusedCase{"too_wide", "video/x-raw,format=GRAY8,width=32769,height=2"},
                      RefusedCase{"too_tall", "video/x-raw,format=GRAY8,width=2,height=32769"}),
    [](const auto& info) { return info.param.name; });

// A frame whose memory cannot be had: the library's error reaches the bus as
// the element's, and the pipeline stops with an error, not a crash. The
// address-space limit leaves room for GStreamer and the source's frame but
// not for the filter's buffers for it.
TEST(FilterFailure, PostsTheLibrarysMessage) {
  const ProcessResult r = RunOutsideProgram(
      "ulimit -v 786432 && exec gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=black ! "
      "video/x-raw,format=GRAY8,width=8192,height=8192 ! quorvel threads=1 ! fakesink",
      false);
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string message = std::string("GstQuorvel:quorvel0: Could not filter a frame: ") +
                              quorvel_error_string(QUORVEL_ENOMEM);
  EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qvgst
