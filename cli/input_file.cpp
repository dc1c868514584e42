// SPDX-License-Identifier: BSD-2-Clause
#include "cli/input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/byte_stream.h"

namespace quorvel {

// Opens the input, or borrows standard input for "-", and rejects a directory before any reading;
// for a regular file it records how many bytes remain, and the name helpers word a stream for
// messages.
InputFile::InputFile(const std::string& path) : fd_(STDIN_FILENO), owns_(false) {
  if (path != "-") {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw IoError(IoError::Side::kInput, std::strerror(errno));
    owns_ = true;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw IoError(IoError::Side::kInput, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    // The destructor does not run when a constructor throws, so the descriptor opened above is
    // closed by hand.
    if (owns_) ::close(fd_);
    throw IoError(IoError::Side::kInput, std::strerror(EISDIR));
  }
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // Standard input may be a file already read in part: at offset 200 of 1000 bytes, 800 remain.
    // An offset past the end leaves the count unset, since the subtraction would go negative and
    // wrap.
    if (at >= 0 && at <= st.st_size) remaining_ = static_cast<uint64_t>(st.st_size - at);
  }
}

InputFile::~InputFile() {
  if (owns_) ::close(fd_);
}

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::string OutputName(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

}  // namespace quorvel
