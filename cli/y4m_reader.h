// SPDX-License-Identifier: BSD-2-Clause
// Reads a YUV4MPEG2 stream from any byte source.
#pragma once

#include <memory>

#include "cli/byte_stream.h"
#include "cli/frame_stream.h"

namespace quorvel {

class Y4mReader : public FrameReader {
 public:
  // Reads and parses the stream header at once; throws InputError.
  explicit Y4mReader(ByteSource& source);

  const StreamFormat& format() const override { return format_; }
  bool ReadFrame(SourceFrame& frame) override;
  int64_t framesRead() const override { return frames_; }
  uint64_t bytesRead() const override { return input_.consumed(); }

 private:
  BufferedReader input_;
  StreamFormat format_;
  int64_t frames_ = 0;
  std::string line_;
};

}  // namespace quorvel
