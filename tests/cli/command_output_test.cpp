// SPDX-License-Identifier: BSD-2-Clause
// Where the built command's output lands: links followed to their targets,
// descriptors written as they are, a replaced file's mode and owner kept,
// names as long as the file system takes, and the file synced before it
// takes its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cli_test_support.h"

extern char** environ;

namespace {

using qvcli::RunShell;
using qvcli::TempDir;

const std::string kQ = qvcli::Quorvel();

// Two 4 x 2 4:2:0 frames.
const std::string kClip =
    "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n"
    "FRAME\nPPPPPPPP\x70\x71\x90\x91"
    "FRAME\nQQQQQQQQ\x70\x71\x90\x91";

// What the command writes for kClip into a plain new file.
std::string ExpectedOutput() {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  EXPECT_EQ(RunShell(kQ + " " + (dir / "in.y4m") + " " + (dir / "out.y4m")).status, 0);
  return qvcli::ReadFile(dir / "out.y4m");
}

// Every name under `folder` that a temporary file of the command would have.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".quorvel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct LinkCase {
  const char* name;
  const char* setup;   // shell lines run in the folder first
  const char* run;     // $Q is the command; in.y4m holds kClip
  const char* result;  // the file that holds the output afterwards, or ""
  const char* link;    // a link that must still be one afterwards, or ""
  const char* before;  // what an appended-to `result` held before the run
};

class OutputLinkTest : public testing::TestWithParam<LinkCase> {};

// A link keeps being a link; the output lands where it leads.
TEST_P(OutputLinkTest, OutputLandsWhereTheLinkLeads) {
  const LinkCase& c = GetParam();
  static const std::string expected = ExpectedOutput();
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  const qvcli::ProcessResult r =
      RunShell("cd " + dir.path() + " || exit 99\nQ=" + kQ + "\n" + c.setup + "\n" + c.run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  if (c.result[0] != '\0') {
    EXPECT_TRUE(qvcli::ReadFile(dir / c.result) == c.before + expected);
  }
  if (c.link[0] != '\0') {
    EXPECT_TRUE(IsLink(dir / c.link)) << c.link << " was replaced";
  }
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputLinkTest,
    testing::Values(
        LinkCase{"ToAFile", "printf old > target.y4m; ln -s target.y4m out.y4m",
                 "$Q in.y4m out.y4m", "target.y4m", "out.y4m", ""},
        LinkCase{"ToANewFileInAnotherFolder", "mkdir sub; ln -s sub/new.y4m out.y4m",
                 "$Q in.y4m out.y4m", "sub/new.y4m", "out.y4m", ""},
        LinkCase{"ChainWithAnAbsoluteLink",
                 "printf old > target.y4m; ln -s \"$PWD/target.y4m\" b; ln -s b out.y4m",
                 "$Q in.y4m out.y4m", "target.y4m", "out.y4m", ""},
        // The relative link is read from the folder it is in, not from the
        // folder's alias.
        LinkCase{"RelativeLinkInALinkedFolder",
                 "mkdir real; ln -s real alias; printf old > real/t.y4m; ln -s t.y4m real/out.y4m",
                 "$Q in.y4m alias/out.y4m", "real/t.y4m", "real/out.y4m", ""},
        LinkCase{"ToAPipe", "mkfifo pipe; ln -s pipe out.y4m",
                 "cat pipe > r.y4m & $Q in.y4m out.y4m; s=$?; wait; exit $s", "r.y4m", "out.y4m",
                 ""},
        LinkCase{"ToADevice", "ln -s /dev/null out.y4m", "$Q in.y4m out.y4m", "", "out.y4m", ""},
        LinkCase{"ToStandardOutput", "ln -s /dev/stdout out.y4m", "$Q in.y4m out.y4m > r.y4m",
                 "r.y4m", "out.y4m", ""},
        LinkCase{"ToStandardOutputOnAPipe", "ln -s /dev/stdout out.y4m",
                 "$Q in.y4m out.y4m | cat > r.y4m", "r.y4m", "out.y4m", ""},
        // Another process's descriptor: its link reads "pipe:[N]".
        LinkCase{"AnotherProcesssPipe", "exec 5> >(cat > r.y4m)",
                 "$Q in.y4m /proc/$$/fd/5; s=$?; exec 5>&-; wait $!; exit $s", "r.y4m", "", ""},
        LinkCase{"DevFd1", "", "$Q in.y4m /dev/fd/1 > r.y4m", "r.y4m", "", ""},
        LinkCase{"DevFd3", "", "$Q in.y4m /dev/fd/3 3> r.y4m", "r.y4m", "", ""},
        // The descriptor itself, at its offset and with its flags: appended.
        LinkCase{"ProcSelfFd1Appending", "printf old > r.y4m", "$Q in.y4m /proc/self/fd/1 >> r.y4m",
                 "r.y4m", "", "old"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(OutputLinks, LinksThatLeadNowhereAreErrors) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  const struct {
    const char* setup;
    const char* output;
    const char* message;
    const char* link;
  } cases[] = {
      {"ln -s b a; ln -s a b", "a", "a: cannot open: Too many levels of symbolic links", "a"},
      {"", "/dev/fd/9", "/dev/fd/9: cannot open: Bad file descriptor", ""},
      {"ln -s /dev/fd/9 closed", "closed", "closed: cannot open: Bad file descriptor", "closed"},
  };
  for (const auto& c : cases) {
    const qvcli::ProcessResult r = RunShell("cd " + dir.path() + " || exit 99\n" + c.setup + "\n" +
                                            kQ + " in.y4m " + c.output);
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.link[0] != '\0') {
      EXPECT_TRUE(IsLink(dir / c.link)) << c.link;
    }
  }
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// A socket cannot be opened by name, only written as the descriptor it is.
TEST(OutputLinks, StandardOutputOnASocketIsWrittenAsTheDescriptor) {
  static const std::string expected = ExpectedOutput();
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  ASSERT_EQ(::symlink("/dev/stdout", (dir / "link.y4m").c_str()), 0);
  for (std::string output :
       {std::string("/dev/stdout"), std::string("/dev/fd/1"), dir / "link.y4m"}) {
    SCOPED_TRACE(output);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    const std::string errors = dir / "err";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string program = kQ, input = dir / "in.y4m";
    char* argv[] = {program.data(), input.data(), output.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(ends[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qvcli::ReadFile(errors);
    EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size();
  }
  EXPECT_TRUE(IsLink(dir / "link.y4m"));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A replaced file keeps its mode; a new one gets what the umask leaves.
TEST(OutputModes, ReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  const std::string out = dir / "out.y4m";
  for (const mode_t mode : {0600, 0640, 0444, 0751, 04755}) {
    std::filesystem::remove(out);
    qvcli::WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), mode), 0);
    const qvcli::ProcessResult r = RunShell(kQ + " " + (dir / "in.y4m") + " " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(out), mode) << std::oct << mode;
    EXPECT_NE(qvcli::ReadFile(out), "old");
  }
  const struct {
    const char* umask;
    mode_t mode;
  } fresh[] = {{"022", 0644}, {"077", 0600}, {"027", 0640}};
  for (const auto& c : fresh) {
    std::filesystem::remove(out);
    const std::string run = std::string("umask ") + c.umask + "; " + kQ + " ";
    EXPECT_EQ(RunShell(run + (dir / "in.y4m") + " " + out).status, 0);
    EXPECT_EQ(ModeOf(out), c.mode) << c.umask;
  }
}

// Root gives the new file the old one's owner and group.
TEST(OutputModes, ReplacedFileKeepsItsOwnerWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  const std::string out = dir / "out.y4m";
  qvcli::WriteFile(out, "old");
  ASSERT_EQ(::chown(out.c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const qvcli::ProcessResult r = RunShell(kQ + " " + (dir / "in.y4m") + " " + out);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// In a sticky folder only the file's owner, the folder's owner or a process
// that may override that replaces a file; any other run fails before it
// reads a frame (no progress shown) and leaves the file alone.
TEST(OutputModes, StickyFolderThatRefusesTheRenameFailsBeforeTheRun) {
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (::geteuid() != 0 || RunShell(nobody + kQ + " --version").status != 0)
    GTEST_SKIP() << "needs root, setpriv and a build that another user may run";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  qvcli::WriteFile(dir / "in.y4m", kClip);
  ASSERT_EQ(::chmod((dir / "in.y4m").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string runAs;
    uid_t folderOwner;
    int status;
  } cases[] = {
      {"another user, folder and file of root", nobody, 0, 1},
      {"another user, folder of that user", nobody, 65534, 0},
      {"root, who may replace any file", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sticky = dir / "sticky";
    std::filesystem::remove_all(sticky);
    ASSERT_EQ(::mkdir(sticky.c_str(), 0755), 0);
    ASSERT_EQ(::chown(sticky.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string out = sticky + "/out.y4m";
    qvcli::WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    const qvcli::ProcessResult r =
        RunShell(c.runAs + kQ + " --progress " + (dir / "in.y4m") + " " + out);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find(out + ": cannot replace another user's file in a sticky folder"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("frames"), std::string::npos) << "the run went ahead: " << r.err;
      EXPECT_EQ(qvcli::ReadFile(out), "old");
    } else {
      EXPECT_NE(qvcli::ReadFile(out), "old");
    }
    EXPECT_EQ(Leftovers(sticky), std::vector<std::string>{});
  }
}

// Names up to the file system's limit of 255 bytes work, in one byte or in
// several per character; so does the .partial file of a broken input.
TEST(OutputNames, NamesUpToTheFileSystemsLimit) {
  static const std::string expected = ExpectedOutput();
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  std::string accented;
  while (accented.size() + 2 <= 254) accented += "\xC3\xA9";  // é
  accented += "x";
  for (const std::string& name : {std::string(240, 'a') + ".y4m", std::string(251, 'b') + ".y4m",
                                  std::string(255, 'c'), accented}) {
    SCOPED_TRACE(name.size());
    const qvcli::ProcessResult r = RunShell(kQ + " " + (dir / "in.y4m") + " " + (dir / name));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(qvcli::ReadFile(dir / name) == expected);
  }
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});

  TempDir broken;
  qvcli::WriteFile(broken / "in.y4m", kClip + "FRAME\nQQ");
  const std::string name(255, 'd');
  const qvcli::ProcessResult r = RunShell(kQ + " " + (broken / "in.y4m") + " " + (broken / name));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> left = broken.Entries();
  ASSERT_EQ(left.size(), 2u);
  const std::string partial = left[0] == "in.y4m" ? left[1] : left[0];
  EXPECT_LE(partial.size(), 255u);
  EXPECT_EQ(partial.substr(partial.size() - 8), ".partial");
  EXPECT_NE(r.err.find("2 frames before the fault are in " + (broken / partial)), std::string::npos)
      << r.err;
}

// The output is synced before it takes its final name. Seen from the
// system calls: skipped where the process cannot be traced.
TEST(OutputNames, FileIsSyncedBeforeItIsRenamed) {
  TempDir dir;
  qvcli::WriteFile(dir / "in.y4m", kClip);
  if (RunShell("strace -o /dev/null true").status != 0) GTEST_SKIP() << "no working strace";
  // The leak checker of a sanitized build cannot run under a tracer.
  const qvcli::ProcessResult r = RunShell(
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "strace -f -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " +
      (dir / "calls") + " " + kQ + " " + (dir / "in.y4m") + " " + (dir / "out.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string calls = qvcli::ReadFile(dir / "calls");
  const size_t rename = calls.find("out.y4m\"");
  ASSERT_NE(rename, std::string::npos) << calls;
  const size_t sync = std::min(calls.find("fsync("), calls.find("fdatasync("));
  EXPECT_LT(sync, rename) << calls;
}

}  // namespace
