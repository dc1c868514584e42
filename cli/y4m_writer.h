// SPDX-License-Identifier: BSD-2-Clause
// Writes a YUV4MPEG2 stream to any byte sink.
#pragma once

#include "cli/byte_stream.h"
#include "cli/frame_stream.h"

namespace quorvel {

class Y4mWriter : public FrameWriter {
 public:
  // Writes the header line of `format` (its tags as they were read) at once.
  Y4mWriter(ByteSink& sink, const StreamFormat& format);
  void WriteFrame(const std::string& parameters, const uint8_t* bytes, size_t size) override;
  void Finish() override { sink_.Flush(); }

 private:
  ByteSink& sink_;
};

}  // namespace quorvel
