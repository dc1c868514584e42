// SPDX-License-Identifier: BSD-2-Clause
// Raw YC streams: frames of width x height pixels, each pixel three
// little-endian signed 16-bit samples y, cb, cr, no header.
#pragma once

#include "cli/byte_stream.h"
#include "cli/frame_stream.h"

namespace quorvel {

// The format of a raw YC stream of the given size; throws InputError for a
// size no frame can have.
StreamFormat YcFormat(int64_t width, int64_t height);

class YcReader : public FrameReader {
 public:
  YcReader(ByteSource& source, const StreamFormat& format) : input_(source), format_(format) {}
  const StreamFormat& format() const override { return format_; }
  bool ReadFrame(SourceFrame& frame) override;
  int64_t framesRead() const override { return frames_; }
  uint64_t bytesRead() const override { return input_.consumed(); }

 private:
  BufferedReader input_;
  StreamFormat format_;
  int64_t frames_ = 0;
};

class YcWriter : public FrameWriter {
 public:
  explicit YcWriter(ByteSink& sink) : sink_(sink) {}
  void WriteFrame(const std::string&, const uint8_t* bytes, size_t size) override {
    sink_.Write(bytes, size);
  }
  void Finish() override { sink_.Flush(); }

 private:
  ByteSink& sink_;
};

}  // namespace quorvel
