// SPDX-License-Identifier: BSD-2-Clause
// The element as an effect on a GES timeline, the way Pitivi uses it:
// ges-launch-1.0 renders a clip with `+effect quorvel` and once without it;
// the frames with the effect are the command's on the frames without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gst/gst_test_support.h"
#include "tests/support/outside_program.h"

namespace qvgst {
namespace {

// A timeline of one clip rendered to raw I420 in Matroska, then made Y4M by
// ffmpeg; "" or why it failed.
std::string Render(const std::string& clip, const std::string& effect, const std::string& mkv,
                   const std::string& y4m) {
  qvtest::OutsideRun ges;
  // The output at the clip's size and rate, so that nothing is scaled and
  // no frame repeated.
  ges.line =
      "ges-launch-1.0 -t video --video-caps=video/x-raw,width=64,height=48,framerate=25/1 "
      "+clip " +
      qvtest::ShellQuote(clip) + effect + " -o " + qvtest::ShellQuote("file://" + mkv) +
      " -f 'video/x-matroska:video/x-raw,format=I420'";
  ges.outputFile = mkv;
  const qvtest::OutsideResult rendered = qvtest::RunOutside(ges);
  if (rendered.status != 0) return qvtest::DescribeOutside(ges, rendered);
  qvtest::OutsideRun ffmpeg;
  ffmpeg.line = "ffmpeg -nostdin -y -v error -i " + qvtest::ShellQuote(mkv) +
                " -f yuv4mpegpipe -pix_fmt yuv420p " + qvtest::ShellQuote(y4m);
  ffmpeg.outputFile = y4m;
  const qvtest::OutsideResult converted = qvtest::RunOutside(ffmpeg);
  if (converted.status != 0) return qvtest::DescribeOutside(ffmpeg, converted);
  return "";
}

TEST(Ges, AnEffectOnTheTimelineGivesTheCommandsFrames) {
  const Clip clip =
      MakeClip(GST_VIDEO_FORMAT_I420, 64, 48, Range::kLimited, 6, Content::kTextured, 0x6e5);
  TempDir dir;
  WriteFile(dir / "in.y4m", Y4mStream(clip));
  const ProcessResult encoded =
      RunOutsideProgram("ffmpeg -nostdin -y -v error -i '" + (dir / "in.y4m") +
                            "' -c:v libvpx-vp9 -lossless 1 -pix_fmt yuv420p -color_range tv '" +
                            (dir / "clip.webm") + "'",
                        false);
  ASSERT_EQ(encoded.status, 0) << encoded.output;

  const std::string plain = Render(dir / "clip.webm", "", dir / "plain.mkv", dir / "plain.y4m");
  ASSERT_EQ(plain, "") << "without the effect";
  const std::string effect = Render(dir / "clip.webm", " +effect quorvel set-blur-threshold 80",
                                    dir / "effect.mkv", dir / "effect.y4m");
  ASSERT_EQ(effect, "") << "with the effect; without it the same timeline renders";

  const std::vector<PlaneShape> shapes = PlaneShapes(GST_VIDEO_FORMAT_I420, 64, 48);
  const std::vector<Frame> without = ParseY4m(ReadFile(dir / "plain.y4m"), shapes);
  const std::vector<Frame> with = ParseY4m(ReadFile(dir / "effect.y4m"), shapes);
  ASSERT_EQ(without.size(), clip.frames.size());
  const ProcessResult r = RunShell(CommandPath() + " --quiet --blur-threshold=80 '" +
                                   (dir / "plain.y4m") + "' '" + (dir / "command.y4m") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> expected = ParseY4m(ReadFile(dir / "command.y4m"), shapes);
  ASSERT_TRUE(LumaDiffers(expected, without)) << "the command left the frames unchanged";
  EXPECT_EQ(CompareFrames(with, expected), "");
}

}  // namespace
}  // namespace qvgst
