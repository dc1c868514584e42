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
  // "-" is standard output; a path naming a device or a pipe is written
  // directly; any other path gets a temporary file beside it. Throws IoError.
  static std::unique_ptr<OutputFile> Open(const std::string& path);
  ~OutputFile();  // an output neither committed nor kept is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return fd_; }
  bool replacesFile() const { return !temporary_.empty(); }

  // Closes the output and puts it in place. Throws IoError.
  void Commit();
  // Puts what was written under PATH.partial instead (for a run whose input
  // broke off) and returns that name; a direct output is just closed.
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
