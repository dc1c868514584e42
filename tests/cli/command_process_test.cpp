// SPDX-License-Identifier: BSD-2-Clause
// The built command against what its parent may hand it: closed or
// non-blocking standard descriptors, a file size limit, a full standard
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "cli_test_support.h"

extern char** environ;

namespace {

using qvcli::RunShell;
using qvcli::TempDir;

const std::string kQ = qvcli::Quorvel();

// 64 x 64 4:2:0 frames, each its own shade: 6,150 bytes a frame.
std::string Clip(int frames) {
  std::string clip = "YUV4MPEG2 W64 H64 F25:1 C420jpeg\n";
  for (int i = 0; i < frames; ++i)
    clip += "FRAME\n" + std::string(64 * 64, static_cast<char>(40 + 5 * i)) +
            std::string(2 * 32 * 32, '\x80');
  return clip;
}

// The command's output for `clip` written to a plain file.
std::string FilteredClip(const std::string& clip) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", clip);
  EXPECT_EQ(RunShell(kQ + " " + (dir / "in.y4m") + " " + (dir / "out.y4m")).status, 0);
  return qvcli::ReadFile(dir / "out.y4m");
}

enum class Holds { kNothing, kWholeOutput, kFirstFrame };

struct ClosedCase {
  const char* name;
  const char* run;  // in the folder; $Q is the command, in.y4m the clip, bad.y4m broken
  int status;
  const char* message;  // in what stderr got, or ""
  const char* file;     // a file the run leaves
  Holds holds;
};

class ClosedDescriptorTest : public testing::TestWithParam<ClosedCase> {};

// No file the command opens takes a closed standard number: progress and
// messages never land in the output, and a stream the command needs but got
// closed fails as closed.
TEST_P(ClosedDescriptorTest, NothingLandsInTheWrongFile) {
  const ClosedCase& c = GetParam();
  static const std::string clip = Clip(3);
  static const std::string whole = FilteredClip(clip);
  static const std::string first = FilteredClip(Clip(1));
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", clip);
  qvcli::WriteFile(dir / "bad.y4m", Clip(1) + "FRAME\nshort");
  const qvcli::ProcessResult r =
      RunShell("cd " + dir.path() + " || exit 99\nQ=" + kQ + "\n" + c.run);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  const std::string got = qvcli::ReadFile(dir / c.file);
  switch (c.holds) {
    case Holds::kNothing:
      EXPECT_FALSE(qvcli::Exists(dir / c.file));
      break;
    case Holds::kWholeOutput:
      EXPECT_TRUE(got == whole) << got.size() << " bytes, not " << whole.size();
      break;
    case Holds::kFirstFrame:
      EXPECT_TRUE(got == first) << got.size() << " bytes, not " << first.size();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Standard, ClosedDescriptorTest,
    testing::Values(ClosedCase{"StderrWithProgress", "$Q --progress - out.y4m < in.y4m 2>&-", 0, "",
                               "out.y4m", Holds::kWholeOutput},
                    ClosedCase{"StderrWithAnError", "$Q - out.y4m < bad.y4m 2>&-", 1, "",
                               "out.y4m.partial", Holds::kFirstFrame},
                    ClosedCase{"AllThreeWithFiles", "$Q --progress in.y4m out.y4m <&- >&- 2>&-", 0,
                               "", "out.y4m", Holds::kWholeOutput},
                    ClosedCase{"StdoutAsTheOutput", "$Q in.y4m - >&-", 1,
                               "quorvel: standard output: Bad file descriptor", "out.y4m",
                               Holds::kNothing},
                    ClosedCase{"StdinAsTheInput", "$Q - out.y4m <&-", 1,
                               "quorvel: standard input: Bad file descriptor", "out.y4m",
                               Holds::kNothing}),
    [](const testing::TestParamInfo<ClosedCase>& info) { return info.param.name; });

// A write past `ulimit -f` fails like any write: status 1, a message, and
// no temporary file left behind.
TEST(ProcessLimits, FileSizeLimitIsAWriteError) {
  const struct {
    const char* output;
    const char* message;
  } cases[] = {
      {"out.y4m", "quorvel: out.y4m: File too large"},
      {"- > out.y4m", "quorvel: standard output: File too large"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    qvcli::WriteFile(dir / "in.y4m", Clip(4));  // 24 KiB, over the limit of 8
    const qvcli::ProcessResult r = RunShell("cd " + dir.path() + " || exit 99\n(ulimit -f 8; " +
                                            kQ + " in.y4m " + c.output + "); echo status=$?");
    EXPECT_EQ(r.out, "status=1\n") << c.output;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::filesystem::remove(dir / "out.y4m");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.y4m"});
  }
}

// Text for standard output that cannot be written is a failure too.
TEST(ProcessLimits, FullStandardOutputFailsWithAMessage) {
  TempDir dir;
  for (const std::string& arguments :
       {std::string("--help"), std::string("--version"), "--demo " + (dir / "demo")}) {
    const qvcli::ProcessResult r = RunShell(kQ + " " + arguments + " > /dev/full");
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_NE(r.err.find("quorvel: standard output: write error: No space left on device"),
              std::string::npos)
        << arguments << ": " << r.err;
  }
  // A reader that has gone away is no error to report.
  const qvcli::ProcessResult closed = RunShell(kQ + " --help | true");
  EXPECT_EQ(closed.err, "");
}

// Waits until a thread of `pid` waits in poll, or the process has ended
// (its status then in `status`); gives up after some seconds regardless.
bool WaitUntilPollingOrEnded(pid_t pid, int& status) {
  for (int i = 0; i < 5000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
      const long call = std::atol(qvcli::ReadFile(task.path() / "syscall").c_str());
#ifdef SYS_poll
      if (call == SYS_poll) return false;
#endif
      if (call == SYS_ppoll) return false;
    }
    ::usleep(1000);
  }
  return false;
}

struct NonBlockingCase {
  const char* name;
  bool input, output;  // which of stdin and stdout is a non-blocking pipe
};

class NonBlockingTest : public testing::TestWithParam<NonBlockingCase> {};

// A pipe left non-blocking by the parent is waited for: the command is
// caught waiting on an empty input or a full output before the other end
// moves, and the run still comes out whole.
TEST_P(NonBlockingTest, PipesAreWaitedFor) {
  const NonBlockingCase& c = GetParam();
  static const std::string clip = Clip(30);  // 180 KiB: more than a pipe holds
  static const std::string expected = FilteredClip(clip);
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", clip);
  // A command that gave up early must not take the test down with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errors = dir / "err";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (c.input) {
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  if (c.output) {
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  std::string input = c.input ? "-" : dir / "in.y4m", output = c.output ? "-" : dir / "out.y4m";
  std::string program = kQ;
  char* argv[] = {program.data(), input.data(), output.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (c.input) ::close(in[0]);
  if (c.output) ::close(out[1]);

  int status = -1;
  bool ended = WaitUntilPollingOrEnded(pid, status);
  std::thread feeder([&] {
    if (!c.input) return;
    for (size_t at = 0; at < clip.size();) {
      const ssize_t n = ::write(in[1], clip.data() + at, clip.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(in[1]);
  });
  std::string got;
  if (c.output) {
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(out[0]);
  }
  feeder.join();
  ::sigaction(SIGPIPE, &previous, nullptr);
  if (!ended) ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qvcli::ReadFile(errors), "");
  if (!c.output) got = qvcli::ReadFile(dir / "out.y4m");
  EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Pipes, NonBlockingTest,
                         testing::Values(NonBlockingCase{"Input", true, false},
                                         NonBlockingCase{"Output", false, true},
                                         NonBlockingCase{"Both", true, true}),
                         [](const testing::TestParamInfo<NonBlockingCase>& info) {
                           return info.param.name;
                         });

}  // namespace
