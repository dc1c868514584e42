// SPDX-License-Identifier: BSD-2-Clause
// The command's input: a file or standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

class InputFile {
 public:
  // "-" is standard input. Throws IoError.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return fd_; }
  // The bytes still to read when the input is a regular file.
  std::optional<uint64_t> remainingBytes() const { return remaining_; }

 private:
  int fd_;
  bool owns_;
  std::optional<uint64_t> remaining_;
};

// How messages name a stream: its path, or "standard input" / "standard output".
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

}  // namespace quorvel
