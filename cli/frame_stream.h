// SPDX-License-Identifier: BSD-2-Clause
// Reading and writing whole frames, whatever the stream's format.
#pragma once

#include <cstdint>

#include "cli/stream_format.h"

namespace quorvel {

class FrameReader {
 public:
  virtual ~FrameReader() = default;
  virtual const StreamFormat& format() const = 0;
  // Reads the next frame into `frame`, reusing its memory; false at the clean
  // end of the stream. Throws InputError (naming the frame) on a fault.
  virtual bool ReadFrame(SourceFrame& frame) = 0;
  // Frames read so far.
  virtual int64_t framesRead() const = 0;
  // Bytes of the stream consumed so far.
  virtual uint64_t bytesRead() const = 0;
};

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // `parameters` is what a Y4M FRAME line carries after "FRAME"; `bytes` the
  // frame's samples in the stream's layout.
  virtual void WriteFrame(const std::string& parameters, const uint8_t* bytes, size_t size) = 0;
  virtual void Finish() = 0;  // flushes everything written
};

}  // namespace quorvel
