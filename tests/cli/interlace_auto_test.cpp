// SPDX-License-Identifier: BSD-2-Clause
// --interlace=auto: the Y4M stream's I tag (and, in a mixed stream, each
// FRAME's I parameter) gives each frame's picture its scan, by which the
// library's interlace auto runs the stage or not; every frame comes out as
// the run with --interlace=0 or --interlace=1 gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "cli/interlace_tag.h"
#include "tests/cli/cli_test_support.h"

namespace {

using quorvel::StreamScan;

TEST(InterlaceTag, HeaderScan) {
  const struct {
    const char* header;
    StreamScan scan;
  } cases[] = {
      {"YUV4MPEG2 W8 H8 F25:1 Ip", StreamScan::kProgressive},
      {"YUV4MPEG2 Ip W8 H8", StreamScan::kProgressive},
      {"YUV4MPEG2 W8 H8 It", StreamScan::kInterlaced},
      {"YUV4MPEG2 W8 H8 Ib", StreamScan::kInterlaced},
      {"YUV4MPEG2 W8 H8 I?", StreamScan::kInterlaced},
      {"YUV4MPEG2 W8 H8 F25:1 A1:1", StreamScan::kInterlaced},
      {"YUV4MPEG2 W8 H8 Im", StreamScan::kPerFrame},
      {"YUV4MPEG2 W8 H8 Ipp", StreamScan::kInterlaced},  // a value of its own: says nothing
      {"YUV4MPEG2 W8 H8 XIp", StreamScan::kInterlaced},  // an X tag, not the I tag
      {"YUV4MPEG2", StreamScan::kInterlaced},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::HeaderScan(c.header), c.scan) << c.header;
}

TEST(InterlaceTag, FrameParameter) {
  const struct {
    const char* parameters;  // what follows "FRAME"
    bool interlaced;
  } cases[] = {
      {" Itip", true},  {" Ibii", true}, {" I1pp", false}, {" Itpp", false},  {" I2p?", false},
      {" I3pp", false}, {" ITip", true}, {" IBi?", true},  {" It", true},     {" Ib", true},
      {" Ip", false},   {" I?", true},   {"", true},       {" XFOO=1", true}, {" XA Itpp", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quorvel::FrameInterlaced(c.parameters), c.interlaced) << "FRAME" << c.parameters;
  EXPECT_FALSE(quorvel::InterlaceStageOn(StreamScan::kProgressive, " Itip"));
  EXPECT_TRUE(quorvel::InterlaceStageOn(StreamScan::kInterlaced, " I1pp"));
  EXPECT_FALSE(quorvel::InterlaceStageOn(StreamScan::kPerFrame, " I1pp"));
  EXPECT_TRUE(quorvel::InterlaceStageOn(StreamScan::kPerFrame, " Itip"));
}

// The scan each frame's picture tells the library: only what the stream
// says, unknown where it says nothing.
TEST(InterlaceTag, PictureScan) {
  const struct {
    const char* header;
    const char* parameters;
    int scan;
  } cases[] = {
      {"YUV4MPEG2 W8 H8 Ip", "", QUORVEL_SCAN_PROGRESSIVE},
      {"YUV4MPEG2 W8 H8 Ip", " Itip", QUORVEL_SCAN_PROGRESSIVE},
      {"YUV4MPEG2 W8 H8 It", " I1pp", QUORVEL_SCAN_INTERLACED},
      {"YUV4MPEG2 W8 H8 Ib", "", QUORVEL_SCAN_INTERLACED},
      {"YUV4MPEG2 W8 H8 I?", "", QUORVEL_SCAN_UNKNOWN},
      {"YUV4MPEG2 W8 H8 F25:1", " I1pp", QUORVEL_SCAN_UNKNOWN},
      {"YUV4MPEG2 W8 H8 Ipp", "", QUORVEL_SCAN_UNKNOWN},
      {"YUV4MPEG2 W8 H8 XIp", "", QUORVEL_SCAN_UNKNOWN},
      {"YUV4MPEG2 W8 H8 Im", " Itip", QUORVEL_SCAN_INTERLACED},
      {"YUV4MPEG2 W8 H8 Im", " I1pp", QUORVEL_SCAN_PROGRESSIVE},
      {"YUV4MPEG2 W8 H8 Im", " Itpp", QUORVEL_SCAN_PROGRESSIVE},
      {"YUV4MPEG2 W8 H8 Im", "", QUORVEL_SCAN_INTERLACED},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quorvel::PictureScan(c.header, c.parameters), c.scan)
        << c.header << " / FRAME" << c.parameters;
}

constexpr int32_t kWidth = 160, kHeight = 96;
// The demo clip's interlaced frames, with a limit they pass at this size.
const char kOptions[] = "--interlace-count=5";

// Frames 10 to 13 of the demo clip: combed, so that the interlace stage
// changes them. `frameParameters` for each frame, after "FRAME".
std::string Stream(const std::string& tags, const std::vector<std::string>& frameParameters) {
  std::string s = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) +
                  " F25:1 C420jpeg" + tags + "\n";
  for (size_t i = 0; i < frameParameters.size(); ++i) {
    const quorvel::DemoPicture p = quorvel::GenerateDemoPicture(
        quorvel::kDemoInterlacedFirst + static_cast<int32_t>(i), kWidth, kHeight);
    s += "FRAME" + frameParameters[i] + "\n";
    s.append(p.y.begin(), p.y.end());
    s.append(p.cb.begin(), p.cb.end());
    s.append(p.cr.begin(), p.cr.end());
  }
  return s;
}

// The frames' samples of a Y4M stream of this test's geometry.
std::vector<std::string> Frames(const std::string& stream) {
  const size_t frameBytes = kWidth * kHeight + 2 * (kWidth / 2) * (kHeight / 2);
  std::vector<std::string> frames;
  size_t at = stream.find('\n') + 1;
  while (at < stream.size()) {
    at = stream.find('\n', at) + 1;
    frames.push_back(stream.substr(at, frameBytes));
    at += frameBytes;
  }
  return frames;
}

qvcli::StreamRun FilterAuto(const std::string& input, const QuorvelSettings& settings,
                            bool fromStream) {
  qvcli::StreamRun run;
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  quorvel::FilterJob job;
  job.settings = settings;
  if (fromStream) job.settings.interlace = QUORVEL_INTERLACE_AUTO;
  run.frames = quorvel::FilterStream(reader, writer, job);
  run.output = sink.text();
  return run;
}

struct AutoCase {
  const char* name;
  std::string tags;                     // the header's, after the others
  std::vector<std::string> parameters;  // each FRAME's
  std::vector<bool> interlaceStage;     // expected per frame
};

class InterlaceAuto : public testing::TestWithParam<AutoCase> {};

TEST_P(InterlaceAuto, EachFrameAsTheStreamSays) {
  const AutoCase& c = GetParam();
  const std::string input = Stream(c.tags, c.parameters);
  QuorvelSettings off = qvcli::SettingsOf(kOptions), on = off;
  off.interlace = 0;
  on.interlace = 1;
  const std::vector<std::string> offFrames = Frames(FilterAuto(input, off, false).output);
  const std::vector<std::string> onFrames = Frames(FilterAuto(input, on, false).output);
  ASSERT_EQ(offFrames.size(), c.parameters.size());
  ASSERT_EQ(onFrames.size(), c.parameters.size());
  for (size_t i = 0; i < c.parameters.size(); ++i)
    ASSERT_NE(offFrames[i], onFrames[i]) << "frame " << i << " is the same with the stage on";

  // The stream's own settings say on; auto must follow the tags, whatever
  // the setting was before.
  for (int before : {0, 1}) {
    QuorvelSettings settings = on;
    settings.interlace = before;
    const qvcli::StreamRun run = FilterAuto(input, settings, true);
    const std::vector<std::string> frames = Frames(run.output);
    ASSERT_EQ(frames.size(), c.parameters.size());
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), input.substr(0, input.find('\n')));
    for (size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(frames[i], c.interlaceStage[i] ? onFrames[i] : offFrames[i])
          << "frame " << i << " (FRAME" << c.parameters[i] << "), setting " << before;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, InterlaceAuto,
    testing::Values(
        AutoCase{"Progressive", " Ip", {"", "", ""}, {false, false, false}},
        AutoCase{"TopFirst", " It", {"", "", ""}, {true, true, true}},
        AutoCase{"BottomFirst", " Ib", {"", ""}, {true, true}},
        AutoCase{"Unknown", " I?", {"", ""}, {true, true}},
        AutoCase{"Unstated", "", {"", ""}, {true, true}},
        // Frame parameters count only in a mixed stream.
        AutoCase{"ProgressiveIgnoresFrames", " Ip", {" Itip", " Ibii"}, {false, false}},
        AutoCase{"Mixed",
                 " Im",
                 {" Itip", " I1pp", " Ibii", " Itpp", "", " ITip"},
                 {true, false, true, false, true, true}},
        AutoCase{"MixedFromProgressive", " Im", {" I1pp", " I1pp", " Itip"}, {false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The command itself, from the command line to the frames: a mixed stream
// through a file.
TEST(InterlaceAutoCommand, FollowsEachFrame) {
  qvcli::TempDir dir;
  const std::vector<std::string> parameters = {" Itip", " I1pp", " Ibii", " I1pp"};
  qvcli::WriteFile(dir / "in.y4m", Stream(" Im", parameters));
  const std::string q = qvcli::Quorvel() + " -q " + kOptions + " ";
  for (const char* run :
       {"--interlace=0 in.y4m off.y4m", "in.y4m on.y4m", "--interlace=auto in.y4m auto.y4m",
        "--interlace auto in.y4m auto2.y4m"}) {
    const qvcli::ProcessResult r = qvcli::RunShell("cd " + dir.path() + " && " + q + run);
    ASSERT_EQ(r.status, 0) << run << ": " << r.err;
  }
  const auto off = Frames(qvcli::ReadFile(dir / "off.y4m"));
  const auto on = Frames(qvcli::ReadFile(dir / "on.y4m"));
  ASSERT_EQ(off.size(), parameters.size());
  ASSERT_EQ(on.size(), parameters.size());
  for (const char* name : {"auto.y4m", "auto2.y4m"}) {
    const auto frames = Frames(qvcli::ReadFile(dir / name));
    ASSERT_EQ(frames.size(), parameters.size()) << name;
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_NE(off[i], on[i]) << i;
      EXPECT_EQ(frames[i], quorvel::FrameInterlaced(parameters[i]) ? on[i] : off[i])
          << name << " frame " << i;
    }
  }
}

}  // namespace

namespace {

// The trap of a stream that says progressive while the stage, on, goes by
// the combs alone: the command says so once at the end (the frames stay as
// they are), and only then.
TEST(InterlaceAutoCommand, NotesProgressiveFramesSmoothedAsFields) {
  qvcli::TempDir dir;
  // The demo clip's combed frames, tagged progressive throughout, in part
  // (a mixed stream with one progressive frame), and interlaced.
  qvcli::WriteFile(dir / "p.y4m", Stream(" Ip", {"", "", ""}));
  qvcli::WriteFile(dir / "m.y4m", Stream(" Im", {" Itip", " I1pp", " Ibii"}));
  qvcli::WriteFile(dir / "t.y4m", Stream(" It", {"", "", ""}));
  const std::string q = qvcli::Quorvel() + " " + kOptions + " ";
  const struct {
    const char* run;
    const char* note;  // what the note must say, or null for none
  } cases[] = {
      {"p.y4m out.y4m", "note: 3 of 3 frames the stream marks progressive"},
      {"m.y4m out.y4m", "note: 1 of 3 frames the stream marks progressive"},
      {"-q p.y4m out.y4m", nullptr},
      {"--interlace=auto p.y4m out.y4m", nullptr},
      {"--interlace=0 p.y4m out.y4m", nullptr},
      {"t.y4m out.y4m", nullptr},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = qvcli::RunShell("cd " + dir.path() + " && " + q + c.run);
    ASSERT_EQ(r.status, 0) << c.run << ": " << r.err;
    if (c.note) {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << c.run << ": " << r.err;
      EXPECT_NE(r.err.find("--interlace=auto trusts the stream"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("note:"), r.err.rfind("note:")) << "one note only: " << r.err;
    } else {
      EXPECT_EQ(r.err.find("note:"), std::string::npos) << c.run << ": " << r.err;
    }
  }
  // The note changes nothing of the frames.
  ASSERT_EQ(qvcli::RunShell("cd " + dir.path() + " && " + q + "p.y4m a.y4m && " + q +
                            "-q p.y4m b.y4m && cmp a.y4m b.y4m")
                .status,
            0);
}

}  // namespace
