// SPDX-License-Identifier: BSD-2-Clause
// The built command as users run it: exit statuses, messages, what is left
// on disk after a failure, pipes, progress, preview pictures and the demo.
#include <gtest/gtest.h>
#include <png.h>

#include "cli/demo_clip.h"
#include "cli_test_support.h"

namespace {

using qvcli::RunShell;
using qvcli::TempDir;

// Pasted into shell lines without quotes, so the path to the command must hold no spaces or other
// characters the shell would act on.
const std::string kQ = qvcli::Quorvel();

// A 4 x 2 4:2:0 frame: 8 luma bytes and 2 + 2 chroma.
const std::string kHeader = "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n";
// The marker line takes 6 bytes and the planes 12, so a frame is 18 bytes. Tests below cut frames
// by these offsets: substr(6) drops the marker, and substr(0, 10) leaves 4 of the 12 plane bytes.
std::string Frame(char luma = 'P') {
  return "FRAME\n" + std::string(8, luma) + "\x70\x71\x90\x91";
}

// Reads the header first, then decodes all the pixels, so a picture with a good header but broken
// data still gives false. If the header cannot be read, `width` and `height` keep the caller's
// values.
bool DecodesAsPng(const std::string& path, uint32_t& width, uint32_t& height) {
  png_image png{};
  // libpng refuses a png_image whose version is not set before the first call.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set after the header is read, since that call fills in the file's own format, and before the
  // buffer is sized, since PNG_IMAGE_SIZE depends on it: 8 x 4 in RGB needs 96 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  width = png.width;
  height = png.height;
  // A row stride of 0 means rows packed without padding, which matches the size of the buffer.
  return png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0;
}

// One broken input and what must come of it. Where `framesBefore` is 0, the test expects no
// .partial file and nothing on standard output.
struct MalformedCase {
  const char* name;
  // A std::string with its own length, because the raw case is made of zero bytes that would end a
  // C string at once.
  std::string input;
  // Empty for YUV4MPEG2 input. The test also reads this to choose the frame and header sizes it
  // expects, so a case with other options than 4 x 2 raw yc would need that choice extended.
  const char* options;
  const char* message;  // after "quorvel: PATH: "
  int framesBefore;     // whole frames before the fault
};

class MalformedInputTest : public testing::TestWithParam<MalformedCase> {};

// Each fault: status 1, a message naming the input (and the frame), no
// OUTPUT at all, the frames before the fault kept in OUTPUT.partial and, on
// a pipe, written before the error.
TEST_P(MalformedInputTest, FailsWithStatus1AndLeavesNoCompleteOutput) {
  const MalformedCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.bin", out = dir / "out.bin";
  qvcli::WriteFile(in, c.input);
  const qvcli::ProcessResult r = RunShell(kQ + " " + c.options + " " + in + " " + out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("quorvel: " + in + ": " + c.message), std::string::npos) << r.err;
  EXPECT_FALSE(qvcli::Exists(out));
  const std::vector<std::string> left = dir.Entries();
  if (c.framesBefore > 0) {
    EXPECT_NE(r.err.find(std::to_string(c.framesBefore) + " frames before the fault are in " + out +
                         ".partial"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(left.size(), 2u);  // in.bin, out.bin.partial
  } else {
    EXPECT_EQ(left, std::vector<std::string>{"in.bin"});
  }

  // Through pipes: the same message, the frames before the fault on stdout.
  const qvcli::ProcessResult piped = RunShell(kQ + " " + c.options + " - - < " + in);
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("quorvel: standard input: " + std::string(c.message)), std::string::npos)
      << piped.err;
  if (c.framesBefore > 0) {
    EXPECT_EQ(qvcli::ReadFile(out + ".partial"), piped.out);
    // Whole frames only: the input up to the frame at fault.
    const size_t frame = c.options[0] == '\0' ? Frame().size() : 48;
    const size_t header = c.options[0] == '\0' ? kHeader.size() : 0;
    // For TruncatedLastFrame this is 31 + 2 * 18 = 67 bytes, for YcNotWholeFrames 0 + 3 * 48 =
    // 144.
    EXPECT_EQ(piped.out.size(), header + c.framesBefore * frame);
  } else {
    // The cases with no whole frame all fail in the stream header, so not even a header may have
    // been written.
    EXPECT_EQ(piped.out, "");
  }
}

// Frames are numbered from 0, so a fault in "frame 1" has one whole frame before it. The width in
// Overflow is 2^64 - 1, the largest 64-bit number: it can be read as a number, but its product
// with 3 does not fit. The raw case has 3 * 48 + 7 = 151 bytes, which leaves 7 of 48 for frame 3.
INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedInputTest,
    testing::Values(
        MalformedCase{"NotY4m", "\x1a\x45\xdf\xa3 matroska", "", "not a YUV4MPEG2 stream", 0},
        MalformedCase{"Empty", "", "", "empty input", 0},
        MalformedCase{"MissingWidth", "YUV4MPEG2 H2\n", "", "stream header has no W", 0},
        MalformedCase{"AbsurdWidth", "YUV4MPEG2 W100000 H2\n", "", "absurd frame size 100000x2", 0},
        MalformedCase{"ZeroHeight", "YUV4MPEG2 W4 H0\n", "", "absurd frame size 4x0", 0},
        MalformedCase{"Overflow", "YUV4MPEG2 W18446744073709551615 H3\n", "",
                      "frame size 18446744073709551615x3 overflows the frame's byte count", 0},
        MalformedCase{"UnknownColourSpace", "YUV4MPEG2 W4 H2 C420p7\n", "",
                      "unknown colour space C420p7", 0},
        MalformedCase{"LongHeader", "YUV4MPEG2 W4 H2 X" + std::string(2000, 'x') + "\n", "",
                      "stream header line longer than 1024 bytes", 0},
        MalformedCase{"BadMarker", kHeader + Frame() + "FRAME\x01\n" + Frame().substr(6), "",
                      "frame 1: bad FRAME marker", 1},
        MalformedCase{"TruncatedLastFrame", kHeader + Frame() + Frame() + Frame().substr(0, 10), "",
                      "frame 2: truncated frame (got 4 of 12 bytes)", 2},
        MalformedCase{"YcNotWholeFrames", std::string(48 * 3 + 7, '\0'), "--format=yc --size=4x2",
                      "frame 3: truncated frame (got 7 of 48 bytes)", 3}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// Mistakes in the arguments give status 2, unlike the status 1 of a failed run, and write nothing
// to standard output, even where OUTPUT is "-".
TEST(Command, UsageErrorsExitWith2) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kHeader + Frame());
  const std::string in = dir / "in.y4m";
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"--blur-threshold=101 " + in + " -", "--blur-threshold=101: out of range 0..100"},
      {"--interlace-count=x " + in + " -",
       "--interlace-count=x: not a whole number (range 0..100)"},
      {"--bogus " + in + " -", "unknown option --bogus"},
      {in, "missing arguments"},
      {"--format=yc " + in + " -", "--format=yc needs --size"},
      {in + " " + in, "is the input file"},
      {"preview " + in + " " + in, "is the input file"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = RunShell(kQ + " " + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Two of the cases name the input as the output too. Opening that output for writing before the
  // check would have emptied it.
  EXPECT_EQ(qvcli::ReadFile(in), kHeader + Frame()) << "the input survives";
  // The same file by another name (a hard link) is refused too.
  ASSERT_EQ(RunShell("ln " + in + " " + (dir / "link.y4m")).status, 0);
  EXPECT_EQ(RunShell(kQ + " " + in + " " + (dir / "link.y4m")).status, 2);
  // The shell must append here: a plain > would empty the input before the command even started,
  // and the comparison below would fail whatever the command did.
  EXPECT_EQ(RunShell(kQ + " " + in + " - >>" + in).status, 2);
  // A hard link shares its data with the input, so this covers the run that named link.y4m as
  // well.
  EXPECT_EQ(qvcli::ReadFile(in), kHeader + Frame());
}

// The arguments are well formed here and the file system is what refuses them, hence status 1 and
// not 2. The cases cover a missing input, a folder as input, a folder as output and an output in a
// folder that does not exist.
TEST(Command, RuntimeErrorsOfFilesExitWith1) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kHeader + Frame());
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {(dir / "missing.y4m") + " -", "missing.y4m: No such file or directory"},
      {dir.path() + " -", ": Is a directory"},
      {(dir / "in.y4m") + " " + dir.path(), ": cannot write: Is a directory"},
      {(dir / "in.y4m") + " " + (dir / "no/such/dir/out.y4m"), "cannot create a file beside it"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = RunShell(kQ + " " + c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Command, OutputReplacesAFileOnlyWhenTheRunSucceeds) {
  TempDir dir;
  const std::string out = dir / "out.y4m";
  qvcli::WriteFile(out, "an earlier result");
  // One good frame comes before the fault, so the run has output to keep when it fails, yet the
  // earlier file must stay as it was.
  qvcli::WriteFile(dir / "bad.y4m", kHeader + Frame() + "FRAME\n12");
  EXPECT_EQ(RunShell(kQ + " " + (dir / "bad.y4m") + " " + out).status, 1);
  EXPECT_EQ(qvcli::ReadFile(out), "an earlier result");

  qvcli::WriteFile(dir / "good.y4m", kHeader + Frame() + Frame('Q'));
  const qvcli::ProcessResult r = RunShell(kQ + " " + (dir / "good.y4m") + " " + out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the size of the frames is compared, as filtering may change their bytes: 31 + 2 * 18 =
  // 67. The header must come through byte for byte.
  EXPECT_EQ(qvcli::ReadFile(out).size(), (kHeader + Frame() + Frame()).size());
  EXPECT_EQ(qvcli::ReadFile(out).substr(0, kHeader.size()), kHeader);
  // No temporary file is left beside it.
  std::vector<std::string> names = dir.Entries();
  std::sort(names.begin(), names.end());
  // out.y4m.partial is from the failed run above; the later success does not remove it.
  EXPECT_EQ(names, (std::vector<std::string>{"bad.y4m", "good.y4m", "out.y4m", "out.y4m.partial"}));
  // A device is written directly.
  EXPECT_EQ(RunShell(kQ + " " + (dir / "good.y4m") + " /dev/null").status, 0);
}

TEST(Command, RawYcRoundTripThroughTheBinary) {
  TempDir dir;
  std::string yc;
  // The explicit length keeps the zero bytes. Twelve pixels of 6 bytes make 72 bytes, which is two
  // 3 x 2 frames.
  for (int i = 0; i < 2 * 6; ++i) yc += std::string("\x10\x01\x00\x00\x00\x00", 6);
  qvcli::WriteFile(dir / "in.yc", yc);
  const qvcli::ProcessResult r =
      RunShell(kQ + " --format=yc --size=3x2 --show-strength=1 " + (dir / "in.yc") + " -");
  EXPECT_EQ(r.status, 0) << r.err;
  // Checks that both frames come out whole; the values of the samples are not compared.
  ASSERT_EQ(r.out.size(), yc.size());
}

TEST(Command, ClosedDownstreamPipeEndsQuietlyWithStatus1) {
  TempDir dir;
  std::string clip = "YUV4MPEG2 W64 H64 C420jpeg\n";
  const std::string frame = "FRAME\n" + std::string(64 * 64 + 2 * 32 * 32, '\x60');
  // 300 frames of 6,150 bytes are about 1.8 MB, far more than a pipe holds, so the command is
  // still writing when head leaves after 100 bytes.
  for (int i = 0; i < 300; ++i) clip += frame;
  qvcli::WriteFile(dir / "clip.y4m", clip);
  // PIPESTATUS, a bash array, gives the command's own status, where $? would give that of head.
  // Death by SIGPIPE would show as 141, so the 1 expected below means the command handled the
  // closed pipe and exited by itself.
  const qvcli::ProcessResult r = RunShell(kQ + " " + (dir / "clip.y4m") +
                                          " - | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "");
}

// The shell holds the fifo open on descriptor 3, so the command gets one whole frame and then
// waits for more instead of seeing the end of its input. The loop waits up to 400 * 0.05 = 20
// seconds for the temporary file to appear; killing the command earlier would prove nothing about
// its removal. The listings use -A so that names starting with a dot are seen too.
TEST(Command, InterruptedRunLeavesNoTemporaryFile) {
  TempDir dir;
  const qvcli::ProcessResult r =
      RunShell("cd " + dir.path() + "\n" + "mkfifo in.fifo\n" + kQ +
               " in.fifo out.y4m & pid=$!\n"
               "exec 3>in.fifo\n"
               "printf 'YUV4MPEG2 W4 H2\\nFRAME\\nabcdefghijkl' >&3\n"
               "for i in $(seq 400); do ls -A | grep -q quorvel- && break; sleep 0.05; done\n"
               "ls -A | grep -c quorvel-\n"
               "kill -TERM $pid; wait $pid; echo status=$?\n"
               "ls -A\n");
  // The 1 counts the temporary file before the signal, and 143 is 128 + 15, for SIGTERM. The last
  // listing holds the fifo alone: no temporary file, no output and no .partial.
  EXPECT_EQ(r.out, "1\nstatus=143\nin.fifo\n") << r.err;
}

// The option is accepted without --preview, so the run still succeeds and just warns; with
// --preview the same option must print nothing.
TEST(Command, WarnsWhenTheInterlaceViewCannotAppear) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kHeader + Frame());
  const qvcli::ProcessResult r =
      RunShell(kQ + " --show-interlace=1 " + (dir / "in.y4m") + " " + (dir / "out.y4m"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("quorvel: warning: --show-interlace=1 needs --preview"), std::string::npos)
      << r.err;
  EXPECT_EQ(RunShell(kQ + " --show-interlace=1 --preview " + (dir / "in.y4m") + " /dev/null").err,
            "");
}

TEST(Command, ProgressOnRequestAndSilencedByQuiet) {
  TempDir dir;
  std::string clip = kHeader;
  for (int i = 0; i < 5; ++i) clip += Frame();
  qvcli::WriteFile(dir / "in.y4m", clip);
  const std::string in = dir / "in.y4m";
  const qvcli::ProcessResult shown = RunShell(kQ + " --progress " + in + " /dev/null");
  EXPECT_EQ(shown.status, 0);
  // The first frame is always shown, with the percentage of the file read.
  EXPECT_EQ(shown.err.rfind("[", 0), 0u) << shown.err;
  EXPECT_NE(shown.err.find(" 1/5 frames, "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("quorvel: 5 frames in "), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.back(), '\n');
  // From a pipe the length is unknown: no percentage.
  const qvcli::ProcessResult piped = RunShell("cat " + in + " | " + kQ + " --progress - /dev/null");
  EXPECT_EQ(piped.err.rfind("1 frames, ", 0), 0u) << piped.err;
  // --quiet wins when both options are given.
  EXPECT_EQ(RunShell(kQ + " --progress --quiet " + in + " /dev/null").err, "");
  EXPECT_EQ(RunShell(kQ + " " + in + " /dev/null").err, "") << "stderr is no terminal here";
}

TEST(Command, HelpAndVersion) {
  const qvcli::ProcessResult help = RunShell(kQ + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorvel [OPTIONS] INPUT OUTPUT\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const qvcli::ProcessResult version = RunShell(kQ + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvel ", 0), 0u);
}

// Frames count from 0, so --frame=1 is the second and last one, and --frame=2 is the first that
// does not exist. The grid is two pictures wide and two high, so a 4 x 2 frame gives 8 x 4 pixels.
TEST(Command, PreviewWritesTheGridOfOneFrame) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kHeader + Frame() + Frame('\x20'));
  const std::string png = dir / "frame1.png";
  const qvcli::ProcessResult r =
      RunShell(kQ + " preview --frame=1 " + (dir / "in.y4m") + " " + png);
  EXPECT_EQ(r.status, 0) << r.err;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(DecodesAsPng(png, w, h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);

  const qvcli::ProcessResult missing =
      RunShell(kQ + " preview --frame=2 " + (dir / "in.y4m") + " " + (dir / "none.png"));
  // Status 1, not 2: whether the frame exists depends on the input, not on how the arguments are
  // written.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("frame 2: no such frame: the input has 2 frames"), std::string::npos)
      << missing.err;
  EXPECT_FALSE(qvcli::Exists(dir / "none.png"));
}

TEST(Command, DemoWritesItsThreeFiles) {
  TempDir dir;
  const std::string out = dir / "demo";
  // Run from inside the folder with a relative name, so that the "wrote demo/..." lines do not
  // depend on where the temporary folder is.
  const qvcli::ProcessResult r = RunShell("cd " + dir.path() + " && " + kQ + " --demo demo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"sample.y4m", "filtered.y4m", "compare.png"})
    EXPECT_NE(r.out.find(std::string("wrote demo/") + name), std::string::npos) << r.out;

  const std::string sample = qvcli::ReadFile(out + "/sample.y4m");
  const std::string filtered = qvcli::ReadFile(out + "/filtered.y4m");
  const std::string header = quorvel::DemoClipHeader(quorvel::kDemoWidth, quorvel::kDemoHeight);
  // 6 bytes of marker, then full-size luma and two chroma planes of a quarter each, which makes
  // one and a half bytes a pixel.
  const size_t frameSize = 6 + quorvel::kDemoWidth * quorvel::kDemoHeight * 3 / 2;
  // The added 1 is the newline that ends the header line.
  EXPECT_EQ(sample.size(), header.size() + 1 + quorvel::kDemoFrames * frameSize);
  EXPECT_EQ(filtered.size(), sample.size());
  EXPECT_NE(filtered, sample) << "the filter changed the picture";
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(DecodesAsPng(out + "/compare.png", w, h));
  EXPECT_EQ(w, 2u * quorvel::kDemoWidth);
  EXPECT_EQ(h, 2u * quorvel::kDemoHeight);

  // Made in code: a second run gives the same bytes.
  ASSERT_EQ(RunShell("cd " + dir.path() + " && " + kQ + " --demo again").status, 0);
  EXPECT_TRUE(qvcli::ReadFile(dir / "again/sample.y4m") == sample);
  EXPECT_TRUE(qvcli::ReadFile(dir / "again/filtered.y4m") == filtered);
  EXPECT_TRUE(qvcli::ReadFile(dir / "again/compare.png") == qvcli::ReadFile(out + "/compare.png"));
}

}  // namespace
