// SPDX-License-Identifier: BSD-2-Clause
// Byte sources and sinks the stream readers and writers work on: file
// descriptors for the command, memory for tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {

// A read or write that the system refused (the message names the cause).
class IoError : public std::runtime_error {
 public:
  enum class Side { kInput, kOutput };
  IoError(Side side, const std::string& what) : std::runtime_error(what), side_(side) {}
  Side side() const { return side_; }

 private:
  Side side_;
};

// The reader of the output has gone away: the run ends quietly.
class BrokenPipe : public std::runtime_error {
 public:
  BrokenPipe() : std::runtime_error("broken pipe") {}
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; returns how many, 0 only at the end of the
  // stream. Throws IoError (kInput).
  virtual size_t ReadSome(uint8_t* data, size_t size) = 0;

  // Reads until `size` bytes are in or the stream ends; returns how many.
  size_t ReadFully(uint8_t* data, size_t size);
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes or throws IoError (kOutput) / BrokenPipe.
  virtual void Write(const uint8_t* data, size_t size) = 0;
  virtual void Flush() {}
  void Write(const std::string& text) {
    Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
};

// A buffer in front of a source, for the line-oriented parts of a stream.
class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source) : source_(source), buffer_(kBufferSize) {}

  enum class LineStatus { kLine, kEnd, kTooLong, kEndInLine };
  // Reads up to and including '\n' into `line` (without the '\n'). kEnd: the
  // stream ended before any byte; kEndInLine: it ended inside the line;
  // kTooLong: no '\n' within `maxLength` bytes (`line` then holds the first
  // `maxLength`).
  LineStatus ReadLine(size_t maxLength, std::string& line);

  // Reads until `size` bytes are in or the stream ends; returns how many.
  size_t Read(uint8_t* data, size_t size);
  // The same into `bytes`, which ends up holding what was read. Memory is
  // taken as the bytes arrive, so that a header claiming a huge frame over a
  // short stream costs no more than the stream; once `bytes` has held a
  // frame of this size, nothing more is allocated.
  size_t ReadInto(std::vector<uint8_t>& bytes, size_t size);

  // Bytes handed out so far.
  uint64_t consumed() const { return consumed_; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  bool Refill();
  ByteSource& source_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
  uint64_t consumed_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit MemorySource(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  MemorySource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  size_t ReadSome(uint8_t* data, size_t size) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

class MemorySink : public ByteSink {
 public:
  void Write(const uint8_t* data, size_t size) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a file descriptor it does not own; one left non-blocking is waited
// for.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  size_t ReadSome(uint8_t* data, size_t size) override;

 private:
  int fd_;
};

// Writes a file descriptor it does not own, through a buffer, waiting for one
// left non-blocking; a reader that has closed its end shows as BrokenPipe
// (SIGPIPE must be ignored).
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  void Write(const uint8_t* data, size_t size) override;
  void Flush() override;

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  void WriteThrough(const uint8_t* data, size_t size);
  int fd_;
  std::vector<uint8_t> buffer_;
};

}  // namespace quorvel
