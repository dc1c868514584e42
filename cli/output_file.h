// SPDX-License-Identifier: BSD-2-Clause
// Where the command's output goes. A regular file is written under a
// temporary name beside it and renamed into place only when the run
// succeeds, so a failed or interrupted run never leaves output that looks
// complete.
#pragma once

#include <memory>
#include <string>

namespace quorvel {

class OutputFile {
 public:
  // "-" is standard output. Links are followed first: a path that leads to a
  // device or a pipe is written directly, one that leads to a descriptor of
  // this process (/dev/stdout, /dev/fd/N) writes to that descriptor, and a
  // regular file, existing or not, gets a temporary file beside it that
  // takes the old file's mode and owner. Throws IoError.
  static std::unique_ptr<OutputFile> Open(const std::string& path);
  ~OutputFile();  // an output neither committed nor kept is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return fd_; }
  bool replacesFile() const { return !temporary_.empty(); }

  // Syncs and closes the output and puts it in place. Throws IoError.
  void Commit();
  // Puts what was written under PATH.partial instead (for a run whose input
  // broke off; a name too long for that has its stem cut) and returns that
  // name; a direct output is just closed.
  std::string KeepPartial();

 private:
  OutputFile(std::string path, std::string temporary, int fd);
  void Close();
  std::string path_;
  std::string temporary_;  // empty: written directly
  int fd_;
  bool ownsFd_;
};

// True when `output` (a path or "-") names the same regular file as the open
// file descriptor `inputFd`.
bool SameFile(int inputFd, const std::string& output);

}  // namespace quorvel
