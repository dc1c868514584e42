// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/outside_program.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qvtest {
namespace {

// timeout's status for a program it had to end, and for one it then killed.
constexpr int kHung = 124;
constexpr int kKilled = 137;

// Makes one attempt and classifies it. A hang and an empty output exclude each other, since
// emptiness is judged only at status 0. If the pipe cannot be opened, the result keeps status -1
// with neither flag set, so RunOutside does not retry it.
OutsideResult RunOnce(const OutsideRun& run) {
  OutsideResult r;
  // A file left by an earlier attempt would otherwise pass for this one's output.
  if (!run.outputFile.empty()) std::remove(run.outputFile.c_str());
  // The redirections act on the outer shell and are inherited, so errors reach the pipe and the
  // program cannot wait for input. Quoting hands the whole line to the inner shell, which keeps
  // its pipes and semicolons under the time limit.
  const std::string line = "exec 2>&1 </dev/null; timeout -k 10 " +
                           std::to_string(run.timeoutSeconds) + " sh -c " + ShellQuote(run.line);
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.hung = r.status == kHung || r.status == kKilled;
  if (r.status == 0) {
    struct stat st;
    const bool fileEmpty =
        !run.outputFile.empty() && (::stat(run.outputFile.c_str(), &st) != 0 || st.st_size == 0);
    // A missing file counts as empty too, because stat fails on it.
    r.empty = fileEmpty || (run.printsOutput && r.output.empty());
  }
  return r;
}

// Returns -1 for a missing file, to tell it from one of 0 bytes.
long long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void NoteRetry(const OutsideRun& run, const OutsideResult& r) {
  const std::string note = "outside program: attempt " + std::to_string(r.attempts) + " of " +
                           std::to_string(run.attempts) + " " +
                           (r.hung ? "hung (more than " + std::to_string(run.timeoutSeconds) + " s)"
                                   : std::string("left an empty output")) +
                           ", running it again: " + run.line + "\n";
  std::fputs(note.c_str(), stderr);
  if (const char* log = std::getenv("QV_OUTSIDE_LOG"); log && *log) {
    std::ofstream out(log, std::ios::app);
    out << note;
  }
}

}  // namespace

// Inside single quotes only the quote itself is special: it closes the quoting, adds an escaped
// quote and reopens, so it's becomes 'it'\''s'. An empty word becomes '' and remains an argument.
std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A limit below 1 still gives one run. No note follows the last attempt, so three bad runs log two
// retries.
OutsideResult RunOutside(const OutsideRun& run) {
  OutsideResult r;
  const int attempts = run.attempts < 1 ? 1 : run.attempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    r = RunOnce(run);
    r.attempts = attempt;
    if (!r.hung && !r.empty) break;
    if (attempt < attempts) NoteRetry(run, r);
  }
  return r;
}

std::string DescribeOutside(const OutsideRun& run, const OutsideResult& r) {
  // The hang is tested first because its status is nonzero as well.
  std::string why = r.hung    ? "it hung (more than " + std::to_string(run.timeoutSeconds) + " s)"
                    : r.empty ? std::string("it ended well but left an empty output")
                              : "it ended with status " + std::to_string(r.status);
  std::string text =
      run.line + "\n" + why + " on the last of " + std::to_string(r.attempts) + " attempt(s)";
  if (!run.outputFile.empty())
    text += "; " + run.outputFile + ": " +
            (FileSize(run.outputFile) < 0 ? std::string("missing")
                                          : std::to_string(FileSize(run.outputFile)) + " bytes");
  return text + "\nits output:\n" + r.output;
}

}  // namespace qvtest
