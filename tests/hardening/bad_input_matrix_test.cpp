// SPDX-License-Identifier: BSD-2-Clause
// The command on every kind of bad input and every way its output can fail:
// each case ends with its own message and exit status, the process exits
// rather than dying of a signal (so it never dumps core), no sanitizer
// speaks, and no output file that looks finished is left behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// A path rather than a bare name, since execv does not search PATH.
const std::string kQuorvel = QV_BINARY;

// Where the command's output goes.
enum class Output {
  kFile,           // DIR/out.y4m
  kUnwritableDir,  // DIR/locked/out.y4m, a folder the command may not write
  kDevFull,        // /dev/full as the output path
  kStdoutDevFull,  // "-", with standard output on /dev/full
  kClosedPipe,     // "-", with standard output a pipe nobody reads
  kSameAsInput,    // the input file itself
};

struct BadCase {
  const char* name;
  std::string input;
  std::vector<std::string> options;
  Output output;
  // 1 when the input or the output fails, 2 when the command line is refused, which includes
  // naming the input as the output.
  int status;
  // In stderr after "quorvel: ", with %in% and %out% for the names of the
  // input and the output; empty: stderr stays empty.
  std::string message;
  // 0 means that no partial file is expected, not that no whole frame came: ClosedPipeAfterAFault
  // sends one good frame first, but to standard output, where there is no file to keep.
  int framesBefore;  // whole frames before the fault, kept in OUTPUT.partial
};
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

// At 4x2 in 4:2:0 a frame is 8 luma bytes and two chroma planes of 2 bytes each, the 12 bytes that
// the truncation messages count.
const std::string kHeader = "YUV4MPEG2 W4 H2 F25:1 Ip C420jpeg\n";
// One FRAME line, 8 equal luma bytes and 4 chroma bytes. The line itself is 6 bytes long, which
// matters where a case cuts a frame short by position.
std::string Frame(char luma = 'P') {
  return "FRAME\n" + std::string(8, luma) + "pqrs";
}
// Each frame gets a luma letter of its own, starting from A, so no two frames of a clip are alike.
std::string Clip(int frames) {
  std::string s = kHeader;
  for (int i = 0; i < frames; ++i) s += Frame(static_cast<char>('A' + i));
  return s;
}
// Raw bytes with no header and no frame markers: a 4x2 frame is 48 of them, 6 for each pixel, and
// any byte count that is not a multiple of 48 ends inside a frame.
std::string Yc(size_t bytes) {
  return std::string(bytes, '\x01');
}
// Both limits are needed: 32768x32768 passes the limit on each side, yet its 1073741824 pixels are
// eight times the total allowed.
const std::string kAbsurd = " (1 to 32768 pixels a side, at most 134217728 pixels)";

class TempDir {
 public:
  // mkdtemp makes the folder for its owner alone, hence the wider mode afterwards. If it fails,
  // path_ stays empty and setting the permissions throws, so no case goes on without a folder.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-hardening-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    // Searchable by anyone, for the case run without privileges.
    fs::permissions(path_, fs::perms(0755));
  }
  ~TempDir() {
    std::error_code ignored;
    // Gives back write permission first, so that a file left in the locked folder could still be
    // deleted. Folders without a locked entry take the same path, which is why the error is
    // ignored.
    fs::permissions(path_ + "/locked", fs::perms(0755), ignored);
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Lists subfolders too, so a file made inside the locked folder would appear as locked/out.y4m.
  // Directory order is unspecified, so the names are sorted before anyone compares them.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(path_))
      names.push_back(fs::relative(e.path(), path_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

using qvtest::ReadFile;

// The defaults describe a run that never took place: when the pipe, the fork or the wait fails,
// exited stays false and the callers' first assertion stops the test.
struct Outcome {
  bool exited = false;
  int status = -1;
  int signal = 0;
  long peakKilobytes = 0;  // the command's peak resident memory
  std::string err, out;
};

// Runs the command with `arguments`, standard input from `stdinPath`, and
// standard output to `stdoutPath` or, when `closedPipe`, to a pipe whose
// reading end is already closed. `unprivileged`: as root, drop to nobody
// first, since root may write anywhere.
Outcome RunCommand(const std::vector<std::string>& arguments, const std::string& stdinPath,
                   const std::string& stdoutPath, const std::string& stderrPath, bool closedPipe,
                   bool unprivileged) {
  int pipeEnds[2] = {-1, -1};
  if (closedPipe && ::pipe(pipeEnds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The three files are opened before privileges are dropped, so an unprivileged command still
    // gets its input and can write its messages.
    const int in = ::open(stdinPath.c_str(), O_RDONLY);
    const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out =
        closedPipe ? pipeEnds[1] : ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // After the fork both processes hold both ends of the pipe. A write fails for want of a reader
    // only when every copy of the reading end is closed, the child's own included.
    if (closedPipe) ::close(pipeEnds[0]);
    // Failures before the command starts end with 126, and a failed execv with 127, statuses no
    // case expects, so they cannot pass for the command's own. _exit keeps the child from flushing
    // the parent's buffered output or running its exit handlers.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(126);
    // The order matters: once the user ID is given up, the process may no longer change its
    // groups. When the tests do not run as root nothing is dropped, and the mode of the locked
    // folder is enough to refuse the write.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    // execv takes pointers to non-const characters but does not write through them. The list has
    // to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(kQuorvel.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kQuorvel.c_str(), argv.data());
    ::_exit(127);
  }
  if (closedPipe) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
  }
  int raw = 0;
  Outcome o;
  struct rusage usage {};
  // wait4 reports the resources of this one child. The total that getrusage keeps for children
  // holds the largest peak of all those waited for, so one big run would hide every later one.
  if (pid < 0 || ::wait4(pid, &raw, 0, &usage) != pid) return o;
  o.peakKilobytes = usage.ru_maxrss;
  o.exited = WIFEXITED(raw);
  o.status = o.exited ? WEXITSTATUS(raw) : -1;
  o.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  // The command has ended by now, so the file holds everything it wrote to standard error.
  o.err = ReadFile(stderrPath);
  // A device such as /dev/full reads back endlessly: only files are read.
  if (!closedPipe && fs::is_regular_file(stdoutPath)) o.out = ReadFile(stdoutPath);
  return o;
}

class BadInputMatrix : public testing::TestWithParam<BadCase> {};

TEST_P(BadInputMatrix, ItsMessageItsStatusAndNoFinishedOutput) {
  const BadCase& c = GetParam();
  TempDir dir;
  const std::string input = dir / "in.y4m";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command opens the file.
  std::ofstream(input, std::ios::binary) << c.input;
  // The locked folder is made for every case, not just the one that writes there, so that the
  // listing at the end starts from the same two names.
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms(0555));

  // The captured output goes to a second folder, because the first is listed afterwards and must
  // hold only what the command left there.
  const TempDir scratch;
  std::string output, stdoutPath = scratch / "out";
  switch (c.output) {
    case Output::kFile:
      output = dir / "out.y4m";
      break;
    case Output::kUnwritableDir:
      output = dir / "locked/out.y4m";
      break;
    case Output::kDevFull:
      output = "/dev/full";
      break;
    case Output::kStdoutDevFull:
      output = "-", stdoutPath = "/dev/full";
      break;
    case Output::kClosedPipe:
      output = "-";
      break;
    case Output::kSameAsInput:
      output = input;
      break;
  }
  // The input comes by name, and through standard input where the command
  // must not be able to open it by name (the unprivileged run).
  const bool unprivileged = c.output == Output::kUnwritableDir;
  std::vector<std::string> arguments = c.options;
  // The file may sit where the unprivileged command cannot open it, but RunCommand has already
  // opened it as standard input.
  arguments.push_back(unprivileged ? "-" : input);
  arguments.push_back(output);
  const Outcome r = RunCommand(arguments, input, stdoutPath, scratch / "err",
                               c.output == Output::kClosedPipe, unprivileged);

  // Checked first and fatally, since a process ended by a signal has no exit status to compare.
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  // The status alone would not do: a sanitizer can print its report and let the program run on to
  // the status the case expects.
  for (const char* alarm : {"Sanitizer", "runtime error", "terminate called", "core dumped"})
    EXPECT_EQ(r.err.find(alarm), std::string::npos) << r.err;
  // An empty message demands complete silence. Otherwise the text need only occur somewhere in
  // standard error, which leaves room for the line about the frames that were kept.
  if (c.message.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    std::string expected = "quorvel: " + c.message;
    // Only the first occurrence is replaced; 4 and 5 are the lengths of the two placeholders.
    if (const size_t at = expected.find("%in%"); at != std::string::npos)
      expected.replace(at, 4, unprivileged ? "standard input" : input);
    if (const size_t at = expected.find("%out%"); at != std::string::npos)
      expected.replace(at, 5, output);
    EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\n" << r.err;
  }
  // When the output goes to a named file, standard output must stay empty. For the closed pipe
  // nothing is read back, so this holds by itself.
  if (c.output != Output::kStdoutDevFull) {
    EXPECT_EQ(r.out, "");
  }

  // Left behind: the input, the locked folder, and OUTPUT.partial exactly
  // when frames came before the fault; never OUTPUT or a temporary file.
  std::vector<std::string> expected = {"in.y4m", "locked"};
  if (c.framesBefore > 0) {
    expected.push_back("out.y4m.partial");
    EXPECT_NE(r.err.find("the " + std::to_string(c.framesBefore) + " frames before the fault"),
              std::string::npos)
        << r.err;
  }
  std::sort(expected.begin(), expected.end());
  // The whole listing is compared, so a stray temporary file fails the case just as a finished
  // output would.
  EXPECT_EQ(dir.Entries(), expected);
  // Matters most for OutputIsTheInput, where opening the output for writing would have emptied the
  // input.
  EXPECT_EQ(ReadFile(input), c.input) << "the input is never touched";
}

// A header may claim the largest frame there is over a stream that holds a
// few bytes of it: the command reports the truncated frame having taken
// memory for what came, not for what was claimed (805 MB here).
TEST(ClaimedFrameSize, CostsNoMoreMemoryThanTheStreamHolds) {
  struct Claim {
    std::string stream;
    std::vector<std::string> options;
    std::string message;
  };
  // 16384x8192 is 134217728 pixels, exactly the most the command accepts, so the size itself is
  // not refused. At three samples of 2 bytes for each pixel that makes 805306368 bytes, of which
  // 100 arrive. The claim is made once by a stream header and once by the command line.
  const Claim claims[] = {
      {"YUV4MPEG2 W16384 H8192 F25:1 C444p16\nFRAME\n" + std::string(100, '\x10'),
       {},
       "frame 0: truncated frame (got 100 of 805306368 bytes)"},
      {std::string(100, '\x10'),
       {"--format=yc", "--size=16384x8192"},
       "frame 0: truncated frame (got 100 of 805306368 bytes)"},
  };
  for (const Claim& claim : claims) {
    TempDir dir;
    const std::string input = dir / "in";
    std::ofstream(input, std::ios::binary) << claim.stream;
    std::vector<std::string> arguments = claim.options;
    arguments.push_back(input);
    arguments.push_back(dir / "out.y4m");
    // Nothing lists this folder afterwards, so the captured output can share it with the input.
    const Outcome r = RunCommand(arguments, input, dir / "stdout", dir / "err", false, false);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(claim.message), std::string::npos) << r.err;
    // The limit is 204800 kilobytes, about a quarter of the 786432 that the claimed frame would
    // fill. The peak counts resident memory, so space that is reserved but never touched does not
    // show in it.
    EXPECT_LT(r.peakKilobytes, 200 * 1024) << r.err;
  }
}

// This format has no header to give the size, so it comes from the command line; 4x2 makes the
// 48-byte frames of the cases below.
const std::vector<std::string> kYc = {"--format=yc", "--size=4x2"};

// Frames are numbered from 0, so the faulty frame's number equals the count of whole ones before
// it. TruncatedLastFrame puts 9 bytes after three frames: 6 are the FRAME line, leaving 3 of 12.
// YcNotWholeFrames has 101 bytes, two frames of 48 and 5 of the third. SizeOverflows uses the
// largest 64-bit number as its width, so multiplying by the height of 3 already wraps; WidthHuge
// is merely over the limit and gets the other message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputMatrix,
    testing::Values(
        // The stream header.
        BadCase{
            "ZeroBytes", "", {}, Output::kFile, 1, "%in%: empty input, not a YUV4MPEG2 stream", 0},
        BadCase{"NotY4m",
                "\x1a\x45\xdf\xa3 matroska",
                {},
                Output::kFile,
                1,
                "%in%: not a YUV4MPEG2 stream",
                0},
        BadCase{"WrongMagic",
                "YUV4MPEG W4 H2\n",
                {},
                Output::kFile,
                1,
                "%in%: not a YUV4MPEG2 stream",
                0},
        BadCase{"WidthZero",
                "YUV4MPEG2 W0 H2\n",
                {},
                Output::kFile,
                1,
                "%in%: absurd frame size 0x2" + kAbsurd,
                0},
        BadCase{"WidthHuge",
                "YUV4MPEG2 W99999999 H2\n",
                {},
                Output::kFile,
                1,
                "%in%: absurd frame size 99999999x2" + kAbsurd,
                0},
        BadCase{"TooManyPixels",
                "YUV4MPEG2 W32768 H32768\n",
                {},
                Output::kFile,
                1,
                "%in%: absurd frame size 32768x32768" + kAbsurd,
                0},
        BadCase{"SizeOverflows",
                "YUV4MPEG2 W18446744073709551615 H3\n",
                {},
                Output::kFile,
                1,
                "%in%: frame size 18446744073709551615x3 overflows the frame's byte count",
                0},
        BadCase{"NoWidth",
                "YUV4MPEG2 H2\n",
                {},
                Output::kFile,
                1,
                "%in%: stream header has no W (width)",
                0},
        BadCase{"NoHeight",
                "YUV4MPEG2 W4\n",
                {},
                Output::kFile,
                1,
                "%in%: stream header has no H (height)",
                0},
        BadCase{
            "NegativeWidth", "YUV4MPEG2 W-4 H2\n", {}, Output::kFile, 1, "%in%: bad width W-4", 0},
        BadCase{"WidthNotANumber",
                "YUV4MPEG2 W4x H2\n",
                {},
                Output::kFile,
                1,
                "%in%: bad width W4x",
                0},
        BadCase{"UnknownColourSpace",
                "YUV4MPEG2 W4 H2 C420p7\n",
                {},
                Output::kFile,
                1,
                "%in%: unknown colour space C420p7",
                0},
        BadCase{"UnknownColourRange",
                "YUV4MPEG2 W4 H2 XCOLORRANGE=WIDE\n",
                {},
                Output::kFile,
                1,
                "%in%: unknown colour range XCOLORRANGE=WIDE",
                0},
        BadCase{"HeaderTooLong",
                "YUV4MPEG2 W4 H2 X" + std::string(2000, 'x') + "\n",
                {},
                Output::kFile,
                1,
                "%in%: stream header line longer than 1024 bytes",
                0},
        BadCase{"EndsInsideTheHeader",
                "YUV4MPEG2 W4 H2 F25",
                {},
                Output::kFile,
                1,
                "%in%: stream header ends without a newline",
                0},
        // The frames.
        BadCase{"EndsInsideAFrameLine",
                Clip(2) + "FRA",
                {},
                Output::kFile,
                1,
                "%in%: frame 2: truncated frame (the stream ends inside its FRAME line)",
                2},
        BadCase{"BadFrameMarker",
                Clip(1) + "FRAMES\n" + std::string(12, 'x'),
                {},
                Output::kFile,
                1,
                "%in%: frame 1: bad FRAME marker",
                1},
        BadCase{"FrameLineTooLong",
                Clip(1) + "FRAME " + std::string(1100, 'I'),
                {},
                Output::kFile,
                1,
                "%in%: frame 1: bad FRAME marker: line longer than 1024 bytes",
                1},
        BadCase{"TruncatedFirstFrame",
                kHeader + "FRAME\nPPPP",
                {},
                Output::kFile,
                1,
                "%in%: frame 0: truncated frame (got 4 of 12 bytes)",
                0},
        BadCase{"TruncatedLastFrame",
                Clip(3) + Frame().substr(0, 9),
                {},
                Output::kFile,
                1,
                "%in%: frame 3: truncated frame (got 3 of 12 bytes)",
                3},
        BadCase{"YcNotWholeFrames", Yc(48 * 2 + 5), kYc, Output::kFile, 1,
                "%in%: frame 2: truncated frame (got 5 of 48 bytes)", 2},
        BadCase{"YcShorterThanOneFrame", Yc(47), kYc, Output::kFile, 1,
                "%in%: frame 0: truncated frame (got 47 of 48 bytes)", 0},
        // The command line.
        BadCase{"YcSizeZero",
                Yc(48),
                {"--format=yc", "--size=0x2"},
                Output::kFile,
                2,
                "--size: expected WIDTHxHEIGHT, e.g. --size=720x480",
                0},
        BadCase{"YcSizeHuge",
                Yc(48),
                {"--format=yc", "--size=99999999x2"},
                Output::kFile,
                2,
                "--size: frame too large",
                0},
        BadCase{"YcWithoutSize",
                Yc(48),
                {"--format=yc"},
                Output::kFile,
                2,
                "--format=yc needs --size=WIDTHxHEIGHT",
                0},
        BadCase{"SliderOutOfRange",
                Clip(1),
                {"--low-diff-range=3"},
                Output::kFile,
                2,
                "--low-diff-range=3: out of range 0..2",
                0},
        BadCase{"CheckBoxNotZeroOrOne",
                Clip(1),
                {"--blur5x5=2"},
                Output::kFile,
                2,
                "--blur5x5=2: out of range 0..1",
                0},
        BadCase{"SliderValueOverflows",
                Clip(1),
                {"--blur-threshold=99999999999999999999"},
                Output::kFile,
                2,
                "--blur-threshold=99999999999999999999: out of range 0..100",
                0},
        BadCase{"OutputIsTheInput",
                Clip(1),
                {},
                Output::kSameAsInput,
                2,
                "%out%: is the input file; the output must go elsewhere",
                0},
        // The output.
        BadCase{"UnwritableOutputFolder",
                Clip(2),
                {},
                Output::kUnwritableDir,
                1,
                "%out%: cannot create a file beside it: Permission denied",
                0},
        BadCase{"FullDiskAsPath",
                Clip(2),
                {},
                Output::kDevFull,
                1,
                "/dev/full: No space left on device",
                0},
        BadCase{"FullDiskOnStandardOutput",
                Clip(2),
                {},
                Output::kStdoutDevFull,
                1,
                "standard output: No space left on device",
                0},
        BadCase{"ClosedDownstreamPipe", Clip(40), {}, Output::kClosedPipe, 1, "", 0},
        BadCase{"ClosedPipeAfterAFault",
                Clip(1) + "FRAMEX\n",
                {},
                Output::kClosedPipe,
                1,
                "%in%: frame 1: bad FRAME marker",
                0}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace
