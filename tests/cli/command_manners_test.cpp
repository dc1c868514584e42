// SPDX-License-Identifier: BSD-2-Clause
// What the command tells the user around the filter, run as a user runs it:
// binary output refused on a terminal (a real pseudo-terminal) unless
// forced, the warning for an output named for another format, an empty
// output name refused at once, what to do with a file of another format,
// and what `preview` reports of the frame it drew.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <quorvel/quorvel.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "tests/support/frame_samples.h"
#include "cli/y4m_reader.h"
#include "tests/cli/cli_test_support.h"

namespace {

using qvcli::RunShell;
using qvcli::TempDir;

const std::string kQ = qvcli::Quorvel();

// A small clip of the demo's frames 8 to 13 (13 and 10 to 13 interlaced).
std::string DemoStream(const std::string& tags = "", int32_t w = 160, int32_t h = 96) {
  std::string s = quorvel::DemoClipHeader(w, h) + tags + "\n";
  for (int32_t i = 8; i < 14; ++i) {
    const quorvel::DemoPicture p = quorvel::GenerateDemoPicture(i, w, h);
    s += "FRAME\n";
    s.append(p.y.begin(), p.y.end());
    s.append(p.cb.begin(), p.cb.end());
    s.append(p.cr.begin(), p.cr.end());
  }
  return s;
}

struct TerminalRun {
  int status = -1;
  std::string screen;  // everything written to the terminal, stdout and stderr
};

// Runs a shell command line on a new pseudo-terminal, as from an
// interactive shell: stdin, stdout and stderr are the terminal.
TerminalRun RunOnTerminal(const std::string& line) {
  TerminalRun run;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    // The child's end closes at its exit: the read then fails with EIO.
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<size_t>(n));
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ::close(master);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(Terminal, BinaryOutputIsRefusedUnlessForced) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", DemoStream());
  const std::string in = dir / "in.y4m";
  const struct {
    std::string line;
    int status;
    const char* screen;  // what the terminal shows
    bool refused;
  } cases[] = {
      {kQ + " " + in + " -", 2, "standard output: is a terminal; video is not written there", true},
      {kQ + " " + in + " /dev/tty", 2, "/dev/tty: is a terminal", true},
      {kQ + " preview " + in + " -", 2, "a PNG picture is not written there", true},
      {kQ + " --format=yc --size=2x2 /dev/null -", 2, "is a terminal", true},
      {kQ + " --force " + in + " -", 0, "YUV4MPEG2 W160 H96", false},
      {kQ + " -f -q " + in + " -", 0, "YUV4MPEG2 W160 H96", false},
      {kQ + " preview --force " + in + " -", 0, "\x89PNG", false},
      // Only the output counts: a terminal on stderr alone is no reason.
      {kQ + " " + in + " - > " + (dir / "out.y4m"), 0, "", false},
      {kQ + " " + in + " " + (dir / "file.y4m"), 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TerminalRun r = RunOnTerminal(c.line);
    EXPECT_EQ(r.status, c.status) << r.screen;
    EXPECT_NE(r.screen.find(c.screen), std::string::npos) << r.screen;
    if (c.refused) {
      EXPECT_EQ(r.screen.find("YUV4MPEG2"), std::string::npos) << "video on the terminal";
      EXPECT_EQ(r.screen.find("\x89PNG"), std::string::npos) << "a picture on the terminal";
      EXPECT_NE(r.screen.find("--force"), std::string::npos) << r.screen;
    }
  }
  EXPECT_EQ(qvcli::ReadFile(dir / "out.y4m").substr(0, 18), "YUV4MPEG2 W160 H96");
  // Refused before anything was written beside the output or read.
  for (const std::string& name : dir.Entries())
    EXPECT_TRUE(name == "in.y4m" || name == "out.y4m" || name == "file.y4m") << name;
}

TEST(Warnings, AnOutputNamedForAnotherFormatStillGetsItsOwn) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", DemoStream());
  const std::string in = dir / "in.y4m";
  const struct {
    std::string arguments;
    std::string output;
    const char* warning;  // empty: none
    const char* magic;    // how the file starts
  } cases[] = {
      {in, dir / "out.mkv", "written as a YUV4MPEG2 stream, though .mkv names Matroska",
       "YUV4MPEG2 "},
      {in, dir / "out.y4m", "", "YUV4MPEG2 "},
      {"preview " + in, dir / "x.jpg", "written as a PNG picture, though .jpg names JPEG",
       "\x89PNG"},
      {"preview -q " + in, dir / "q.jpg", "written as a PNG picture", "\x89PNG"},
      {"preview " + in, dir / "x.png", "", "\x89PNG"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = RunShell(kQ + " " + c.arguments + " " + c.output);
    EXPECT_EQ(r.status, 0) << r.err;
    if (*c.warning) {
      EXPECT_NE(r.err.find("quorvel: warning: " + c.output + ": " + c.warning), std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
    EXPECT_EQ(qvcli::ReadFile(c.output).rfind(c.magic, 0), 0u) << c.output;
  }
}

TEST(EmptyOutputName, IsRefusedBeforeTheRun) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", DemoStream());
  const struct {
    std::string line;
    const char* message;
  } cases[] = {
      {kQ + " in.y4m ''", "OUTPUT is an empty name"},
      // Before the input is looked at: a missing one would be status 1.
      {kQ + " missing.y4m ''", "OUTPUT is an empty name"},
      {kQ + " preview in.y4m ''", "PNG is an empty name"},
      {kQ + " '' out.y4m", "INPUT is an empty name"},
      // Standard input is never read: it would wait on a pipe no one writes.
      {"mkfifo idle && timeout 60 " + kQ + " - '' <>idle; status=$?; rm idle; exit $status",
       "OUTPUT is an empty name"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = RunShell("cd " + dir.path() + " && " + c.line);
    EXPECT_EQ(r.status, 2) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.y4m"});
}

// A Matroska file: the message says what it is not and gives the ffmpeg
// command that makes YUV4MPEG2 of it, and that command works as given.
TEST(OtherFormat, TheHintIsACommandThatWorks) {
  if (RunShell("command -v ffmpeg").status != 0)
    GTEST_SKIP() << "ffmpeg is not installed (make unit-test installs it)";
  TempDir dir;
  ASSERT_EQ(RunShell("cd " + dir.path() +
                     " && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=96x64:rate=25 "
                     "-frames:v 5 -c:v ffv1 'my clip.mkv'")
                .status,
            0);
  const qvcli::ProcessResult r =
      RunShell("cd " + dir.path() + " && " + kQ + " 'my clip.mkv' out.y4m");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quorvel: my clip.mkv: not a YUV4MPEG2 stream\n"), std::string::npos)
      << r.err;
  const std::string marker = "e.g.: ";
  const size_t at = r.err.find(marker);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string command =
      r.err.substr(at + marker.size(), r.err.find('\n', at) - at - marker.size());
  EXPECT_EQ(command, "ffmpeg -i 'my clip.mkv' -f yuv4mpegpipe -strict -1 - | quorvel - out.y4m");
  // Run with this build's command and a quiet ffmpeg.
  const std::string runnable = "ffmpeg -nostdin -v error" +
                               command.substr(6, command.find("| quorvel") - 6) + "| " + kQ +
                               command.substr(command.find("| quorvel") + 9);
  const qvcli::ProcessResult converted = RunShell("cd " + dir.path() + " && " + runnable);
  ASSERT_EQ(converted.status, 0) << runnable << ": " << converted.err;
  quorvel::MemorySource source(qvcli::ReadFile(dir / "out.y4m"));
  quorvel::Y4mReader reader(source);
  quorvel::SourceFrame frame;
  int frames = 0;
  while (reader.ReadFrame(frame)) ++frames;
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(reader.format().width, 96);

  const qvcli::ProcessResult preview =
      RunShell("cd " + dir.path() + " && " + kQ + " preview 'my clip.mkv' p.png");
  EXPECT_EQ(preview.status, 1);
  EXPECT_NE(preview.err.find("| quorvel preview - p.png"), std::string::npos) << preview.err;
}

// The comb count of a frame as the library's interlace view shows it.
int64_t ViewCombs(const std::string& stream, int frameIndex, const QuorvelSettings& settings) {
  quorvel::MemorySource source(stream);
  quorvel::Y4mReader reader(source);
  quorvel::SourceFrame frame;
  for (int i = 0; i <= frameIndex; ++i) EXPECT_TRUE(reader.ReadFrame(frame));
  const quorvel::StreamFormat& f = reader.format();
  std::vector<int16_t> yc(static_cast<size_t>(f.width) * f.height * 3);
  quorvel::FrameSamples(f, frame, yc.data());
  QuorvelSettings view = settings;
  view.interlace = view.show_interlace = view.preview = 1;
  QuorvelContext* ctx = nullptr;
  EXPECT_EQ(quorvel_open(&ctx, &view), QUORVEL_OK);
  EXPECT_EQ(quorvel_filter_yc(ctx, yc.data(), f.width, f.height, f.width), QUORVEL_OK);
  quorvel_close(&ctx);
  int64_t combs = 0;
  for (size_t i = 0; i < yc.size(); i += 3) combs += yc[i] != 0;
  return combs;
}

TEST(Preview, ReportsWhatItWroteAndTheFramesJudgement) {
  TempDir dir;
  // Large enough for the combed frames to pass the default limit.
  const std::string stream = DemoStream("", 320, 192), progressive = DemoStream(" Ip", 320, 192);
  qvcli::WriteFile(dir / "in.y4m", stream);
  qvcli::WriteFile(dir / "p.y4m", progressive);
  const QuorvelSettings defaults = quorvel::DefaultSettings();
  const int64_t combed = ViewCombs(stream, 3, defaults), clean = ViewCombs(stream, 0, defaults);
  ASSERT_GT(combed, 500) << "frame 3 (the demo's 11) is combed";
  ASSERT_LE(clean, 500);
  const std::string combedText = std::to_string(combed) + " combs (more than 500 is interlaced)";
  const std::string cleanText = std::to_string(clean) + " combs (more than 500 is interlaced)";
  const struct {
    std::string arguments;
    std::string judgement;
  } cases[] = {
      {"--frame=3 in.y4m a.png",
       "frame 3: " + combedText + ": interlaced, smoothed field by field"},
      {"--frame=0 in.y4m b.png", "frame 0: " + cleanText + ": progressive"},
      {"--frame=3 --interlace=0 in.y4m c.png",
       "frame 3: interlace stage off (--interlace=0), smoothed as one picture; it would count " +
           combedText},
      {"--frame=3 --interlace=auto p.y4m d.png",
       "frame 3: interlace stage off (the stream says progressive), smoothed as one picture; it "
       "would count " +
           combedText},
      {"--frame=3 --interlace=auto in.y4m e.png", "frame 3: " + combedText + ": interlaced"},
      // The two-pass check at its strictest withdraws every judgement.
      {"--frame=3 --interlace-count2=0 in.y4m f.png",
       "frame 3: " + combedText + ": withdrawn by the two-pass check, progressive"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r =
        RunShell("cd " + dir.path() + " && " + kQ + " preview " + c.arguments);
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    const std::string png = c.arguments.substr(c.arguments.rfind(' ') + 1);
    const std::string input = c.arguments.substr(0, c.arguments.rfind(' '));
    const std::string frame = c.arguments.substr(8, c.arguments.find(' ') - 8);
    EXPECT_EQ(r.out.rfind("wrote " + png + " (frame " + frame + " of " +
                              input.substr(input.rfind(' ') + 1) +
                              ", 320x192: input, output / strength, combs)\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\n" + c.judgement), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // The picture on standard output: the report goes to stderr.
  const qvcli::ProcessResult piped =
      RunShell("cd " + dir.path() + " && " + kQ + " preview --frame=3 in.y4m - > s.png");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "");
  EXPECT_NE(piped.err.find("wrote standard output"), std::string::npos) << piped.err;
  EXPECT_EQ(qvcli::ReadFile(dir / "s.png"), qvcli::ReadFile(dir / "a.png"));
  // --quiet: nothing.
  const qvcli::ProcessResult quiet =
      RunShell("cd " + dir.path() + " && " + kQ + " preview -q in.y4m g.png");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

}  // namespace
