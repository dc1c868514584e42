// SPDX-License-Identifier: BSD-2-Clause
// The runner of outside programs: a hang and an empty output are retried
// and logged, a program's own failure is not, and what a failure says.
#include "tests/support/outside_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using qvtest::OutsideResult;
using qvtest::OutsideRun;
using qvtest::RunOutside;

// Runs real shell commands through RunOutside and checks the result, the retry log and the failure
// text. Each test gets a temporary directory of its own, which holds the log and the run counter,
// so no count carries over to another test. The counter has to be a file because every attempt is
// a new shell.
class OutsideProgram : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/qv-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_ = dir_ + "/retries.log";
    ::setenv("QV_OUTSIDE_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QV_OUTSIDE_LOG");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  int LoggedRetries() const {
    std::ifstream in(log_);
    int n = 0;
    // Adds 1 for each matching line; a log that was never created gives 0.
    for (std::string line; std::getline(in, line);) n += line.find("running it again") != line.npos;
    return n;
  }
  // A program that fails in the given way on its first `bad` runs, then
  // succeeds, counting its runs in a file.
  std::string FlakyLine(const std::string& bad_run, int bad) const {
    // The count is stored before the bad command runs, so an attempt ended by the time limit still
    // counts. With `bad` = 1, the first run stores 1 and fails, and the second stores 2 and prints
    // done.
    const std::string count = qvtest::ShellQuote(dir_ + "/count");
    return "n=$(cat " + count + " 2>/dev/null || echo 0); n=$((n + 1)); echo $n > " + count +
           "; if [ $n -le " + std::to_string(bad) + " ]; then " + bad_run + "; else echo done; fi";
  }
  std::string dir_, log_;
};

TEST_F(OutsideProgram, AHangIsRetriedAndLogged) {
  OutsideRun run;
  run.line = FlakyLine("sleep 30", 1);
  run.timeoutSeconds = 1;
  const OutsideResult r = RunOutside(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.output, "done\n");
  EXPECT_EQ(LoggedRetries(), 1);
}

TEST_F(OutsideProgram, AnEmptyOutputIsRetriedUpToTheLimit) {
  OutsideRun run;
  // Five bad runs outlast the default three attempts, so success is never reached.
  run.line = FlakyLine("true", 5);
  run.printsOutput = true;
  const OutsideResult r = RunOutside(run);
  EXPECT_TRUE(r.empty);
  EXPECT_EQ(r.attempts, 3);
  EXPECT_EQ(LoggedRetries(), 2);
  const std::string text = qvtest::DescribeOutside(run, r);
  EXPECT_NE(text.find("empty output"), std::string::npos) << text;
  EXPECT_NE(text.find("3 attempt(s)"), std::string::npos) << text;
}

TEST_F(OutsideProgram, AnEmptyOutputFileIsRetried) {
  OutsideRun run;
  const std::string file = dir_ + "/out file";
  run.outputFile = file;
  // The last redirection covers the whole if statement, so done goes to the file on the second
  // run. The space in the file's name also exercises the quoting.
  run.line = FlakyLine(": > " + qvtest::ShellQuote(file), 1) + " > " + qvtest::ShellQuote(file);
  const OutsideResult r = RunOutside(run);
  EXPECT_FALSE(r.empty);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(LoggedRetries(), 1);
}

TEST_F(OutsideProgram, AFailureOfItsOwnIsNotRetried) {
  OutsideRun run;
  // Status 3 is neither a hang nor an empty output, so one run settles it.
  run.line = "echo 'no such input' >&2; exit 3";
  const OutsideResult r = RunOutside(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(LoggedRetries(), 0);
  const std::string text = qvtest::DescribeOutside(run, r);
  EXPECT_NE(text.find("status 3"), std::string::npos) << text;
  EXPECT_NE(text.find("no such input"), std::string::npos) << text;
}

}  // namespace
