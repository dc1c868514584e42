// SPDX-License-Identifier: BSD-2-Clause
// The outside-program runner for scripts: runs its arguments as one program
// under a time limit, again when it hangs or leaves an empty output, and
// prints its output; on a failure of every attempt, what failed and how.
//
//   quorvel_run_outside [--timeout=S] [--attempts=N] [--output=FILE]
//                       [--prints] -- PROGRAM [ARGUMENT ...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/outside_program.h"

int main(int argc, char** argv) {
  qvtest::OutsideRun run;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--timeout=", 0) == 0) {
      run.timeoutSeconds = std::atoi(a.c_str() + 10);
    } else if (a.rfind("--attempts=", 0) == 0) {
      run.attempts = std::atoi(a.c_str() + 11);
    } else if (a.rfind("--output=", 0) == 0) {
      run.outputFile = a.substr(9);
    } else if (a == "--prints") {
      run.printsOutput = true;
    } else {
      std::fprintf(stderr, "quorvel_run_outside: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (i >= argc || run.timeoutSeconds < 1 || run.attempts < 1) {
    std::fprintf(stderr,
                 "usage: quorvel_run_outside [--timeout=S] [--attempts=N] [--output=FILE] "
                 "[--prints] -- PROGRAM [ARGUMENT ...]\n");
    return 2;
  }
  for (int k = i; k < argc; ++k) {
    if (k > i) run.line += ' ';
    run.line += qvtest::ShellQuote(argv[k]);
  }
  const qvtest::OutsideResult r = qvtest::RunOutside(run);
  if (r.hung || r.empty) {
    std::fprintf(stderr, "quorvel_run_outside: %s\n", qvtest::DescribeOutside(run, r).c_str());
    return r.hung ? 124 : 1;
  }
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  return r.status < 0 ? 1 : r.status;
}
