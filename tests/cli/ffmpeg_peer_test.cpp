// SPDX-License-Identifier: BSD-2-Clause
// Debian's ffmpeg as a real peer: it makes Y4M clips of each layout, the
// command filters them in the pipeline users run, and ffmpeg reads the result
// without a warning, frame for frame, with the same sample layout we wrote.
#include <gtest/gtest.h>

#include "cli_test_support.h"

namespace {

using qvcli::RunShell;
using qvcli::TempDir;

bool HaveFfmpeg() {
  return RunShell("command -v ffmpeg").status == 0;
}

struct PeerCase {
  const char* pixelFormat;
  const char* size;
  const char* colourSpace;  // the C tag ffmpeg writes
};

class FfmpegPeerTest : public testing::TestWithParam<PeerCase> {};

constexpr int kFrames = 6;

TEST_P(FfmpegPeerTest, PipelineOutputDecodesCleanly) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (make unit-test installs it)";
  const PeerCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.y4m", out = dir / "out.y4m";
  const std::string make =
      "ffmpeg -nostdin -v error -f lavfi -i "
      "'testsrc2=size=176x144:rate=25,noise=alls=12:allf=t' -vf scale=" +
      std::string(c.size) + " -frames:v " + std::to_string(kFrames) + " -pix_fmt " + c.pixelFormat +
      " -strict -1 -f yuv4mpegpipe";
  ASSERT_EQ(RunShell(make + " " + in).status, 0);
  const std::string inHeader = qvcli::ReadFile(in).substr(0, qvcli::ReadFile(in).find('\n'));
  ASSERT_NE(inHeader.find(std::string(" C") + c.colourSpace + " "), std::string::npos) << inHeader;

  // The pipeline of the README, every stage's status checked.
  const qvcli::ProcessResult piped =
      RunShell("set -o pipefail\n" + make + " - | " + qvcli::Quorvel() + " - - | tee " + out +
               " | ffmpeg -nostdin -v warning -f yuv4mpegpipe -i - -f framecrc -");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "") << "ffmpeg warned";
  int frames = 0;
  for (size_t at = 0; (at = piped.out.find("\n0, ", at)) != std::string::npos; ++at) ++frames;
  EXPECT_EQ(frames, kFrames) << piped.out;

  // Our own reading of both files: the header kept, luma smoothed, chroma untouched.
  quorvel::MemorySource inSource(qvcli::ReadFile(in)), outSource(qvcli::ReadFile(out));
  quorvel::Y4mReader inReader(inSource), outReader(outSource);
  EXPECT_EQ(outReader.format().header, inHeader);
  const quorvel::StreamFormat& f = inReader.format();
  quorvel::SourceFrame a, b;
  std::string inPayload, outPayload;
  bool lumaChanged = false;
  while (inReader.ReadFrame(a)) {
    ASSERT_TRUE(outReader.ReadFrame(b));
    EXPECT_TRUE(
        std::equal(a.bytes.begin() + f.lumaBytes(), a.bytes.end(), b.bytes.begin() + f.lumaBytes()))
        << "chroma changed";
    lumaChanged |= !std::equal(a.bytes.begin(), a.bytes.begin() + f.lumaBytes(), b.bytes.begin());
    outPayload.append(b.bytes.begin(), b.bytes.end());
  }
  EXPECT_FALSE(outReader.ReadFrame(b));
  EXPECT_TRUE(lumaChanged) << "the filter smoothed nothing";

  // ffmpeg's decoding of our output holds the very samples we wrote.
  const qvcli::ProcessResult raw = RunShell("ffmpeg -nostdin -v warning -i " + out +
                                            " -f rawvideo -pix_fmt " + c.pixelFormat + " -");
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_TRUE(raw.out == outPayload) << "ffmpeg reads other samples than we wrote";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FfmpegPeerTest,
    testing::Values(PeerCase{"yuv420p", "176:144", "420jpeg"},
                    PeerCase{"yuv420p", "175:143", "420jpeg"},
                    PeerCase{"yuv420p10le", "176:144", "420p10"},
                    PeerCase{"yuv422p", "175:144", "422"}, PeerCase{"yuv444p", "176:144", "444"},
                    PeerCase{"yuv444p12le", "176:144", "444p12"},
                    PeerCase{"gray", "176:144", "mono"}, PeerCase{"gray16le", "176:144", "mono16"},
                    PeerCase{"yuvj420p", "176:144", "420jpeg"}),
    [](const testing::TestParamInfo<PeerCase>& info) {
      return std::string(info.param.pixelFormat) + "_" + std::to_string(info.index);
    });

// The demo clip, written by us, read by ffmpeg: 24 frames, no warning.
TEST(FfmpegPeer, ReadsTheDemoClipAndItsFilteredVersion) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (make unit-test installs it)";
  TempDir dir;
  ASSERT_EQ(RunShell(qvcli::Quorvel() + " --demo " + dir.path()).status, 0);
  for (const char* name : {"sample.y4m", "filtered.y4m"}) {
    const qvcli::ProcessResult r =
        RunShell("ffmpeg -nostdin -v warning -i " + (dir / name) + " -f framecrc -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << name;
    int frames = 0;
    for (size_t at = 0; (at = r.out.find("\n0, ", at)) != std::string::npos; ++at) ++frames;
    EXPECT_EQ(frames, 24) << name;
  }
  const qvcli::ProcessResult png =
      RunShell("ffmpeg -nostdin -v warning -i " + (dir / "compare.png") + " -f framecrc -");
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_NE(png.out.find("1280x720"), std::string::npos) << png.out;
}

}  // namespace
