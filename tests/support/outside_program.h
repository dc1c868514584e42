// SPDX-License-Identifier: BSD-2-Clause
// The one way every host test runs an outside program (melt, gst-launch-1.0,
// ffmpeg, a libobs host, an installed package's tools): under a time limit,
// and again, up to three runs in all, when a run hangs or leaves an empty
// output, each such attempt logged. A case fails only when every attempt
// does, and its message carries the program's own output.
#pragma once

#include <string>

namespace qvtest {

struct OutsideRun {
  std::string line;           // a shell command line
  std::string outputFile;     // a file the program must leave non-empty ("" for none)
  bool printsOutput = false;  // its captured output must not be empty
  int timeoutSeconds = 120;
  int attempts = 3;
};

struct OutsideResult {
  int status = -1;     // the exit status; 124 after a hang; -1 when a signal ended it
  std::string output;  // standard output and standard error together, of the last attempt
  int attempts = 0;    // how many runs it took
  bool hung = false;   // the last attempt hung
  bool empty = false;  // the last attempt ended well but left an empty output
};

// Runs `run`, retrying a hang or an empty output. Each retry is noted on
// standard error and, when QV_OUTSIDE_LOG names a file, appended to it, so
// that a long series of runs can count them.
OutsideResult RunOutside(const OutsideRun& run);

// What to say when a run failed: the command line, how many attempts, why
// the last one failed, the output file's size and the program's own output.
std::string DescribeOutside(const OutsideRun& run, const OutsideResult& result);

// A word quoted for the shell.
std::string ShellQuote(const std::string& word);

}  // namespace qvtest
