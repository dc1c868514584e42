// SPDX-License-Identifier: BSD-2-Clause
// Faults of the input stream, reported as "INPUT: frame N: what".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvel {

class InputError : public std::runtime_error {
 public:
  // `frame` is the number of the frame being read (from 0), or -1 for a
  // fault of the stream header.
  explicit InputError(const std::string& what, int64_t frame = -1)
      : std::runtime_error(what), frame_(frame) {}
  int64_t frame() const { return frame_; }

  // "frame 12: truncated frame (...)" or just the message.
  std::string Describe() const {
    return frame_ < 0 ? std::string(what()) : "frame " + std::to_string(frame_) + ": " + what();
  }

 private:
  int64_t frame_;
};

// An input that is no YUV4MPEG2 stream at all (another container, raw
// samples): the command says how to make one of it.
class NotY4mError : public InputError {
 public:
  using InputError::InputError;
};

}  // namespace quorvel
