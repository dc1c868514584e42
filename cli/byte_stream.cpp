// SPDX-License-Identifier: BSD-2-Clause
#include "cli/byte_stream.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// A descriptor the parent left non-blocking: wait until it is ready rather
// than fail. A poll that fails lets the retried call report the cause.
void AwaitReady(int fd, short events) {
  struct pollfd p {};
  p.fd = fd;
  p.events = events;
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// POSIX lets the two codes be one value or two, so both are tested.
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

// A pipe or terminal may hand over fewer bytes than asked for, so a short read is no sign of the
// end; a result below `size` means that ReadSome returned 0.
size_t ByteSource::ReadFully(uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t n = ReadSome(data + done, size - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Call it only when begin_ == end_: the new bytes overwrite the buffer from its start, and unread
// ones would be lost.
bool BufferedReader::Refill() {
  begin_ = 0;
  end_ = source_.ReadSome(buffer_.data(), buffer_.size());
  return end_ != 0;
}

BufferedReader::LineStatus BufferedReader::ReadLine(size_t maxLength, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    // `any` tells the two endings apart: a stream that stops after "abc" gives kEndInLine, one
    // with nothing left gives kEnd. A lone '\n' is neither, but a kLine with an empty `line`.
    if (begin_ == end_ && !Refill()) return any ? LineStatus::kEndInLine : LineStatus::kEnd;
    any = true;
    const uint8_t* from = buffer_.data() + begin_;
    const size_t available = end_ - begin_;
    const void* newline = std::memchr(from, '\n', available);
    const size_t take = newline ? static_cast<const uint8_t*>(newline) - from : available;
    // The '\n' does not count towards the limit: with maxLength 4, "abcd\n" passes as a line,
    // while "abcde\n" gives kTooLong and "abcd". In that case the bytes looked at in this round
    // are not consumed.
    if (line.size() + take > maxLength) {
      line.append(reinterpret_cast<const char*>(from), maxLength - line.size());
      return LineStatus::kTooLong;
    }
    line.append(reinterpret_cast<const char*>(from), take);
    begin_ += take;
    consumed_ += take;
    if (newline) {
      ++begin_;
      ++consumed_;
      return LineStatus::kLine;
    }
  }
}

size_t BufferedReader::Read(uint8_t* data, size_t size) {
  // What ReadLine left in the buffer comes first in the stream, so it is handed out before the
  // source is read again.
  size_t done = std::min(size, end_ - begin_);
  if (done != 0) std::memcpy(data, buffer_.data() + begin_, done);
  begin_ += done;
  // Large reads go straight into the caller's memory.
  if (done < size) done += source_.ReadFully(data + done, size - done);
  consumed_ += done;
  return done;
}

size_t BufferedReader::ReadInto(std::vector<uint8_t>& bytes, size_t size) {
  // With enough capacity neither resize reallocates, and shrinking to `got` keeps the memory for
  // the next frame.
  if (bytes.capacity() >= size) {
    bytes.resize(size);
    const size_t got = Read(bytes.data(), size);
    bytes.resize(got);
    return got;
  }
  // Steps that double what has arrived: a short stream costs at most twice
  // its length, a whole frame a few copies of itself, once.
  constexpr size_t kFirstStep = size_t{1} << 20;
  size_t got = 0;
  bytes.clear();
  while (got < size) {
    // For 5 MiB the steps are 1, 1, 2 and 1 MiB: each is as large as what has already arrived, but
    // at least 1 MiB and at most what is still missing.
    const size_t step = std::min(size - got, std::max(kFirstStep, got));
    bytes.resize(got + step);
    const size_t n = Read(bytes.data() + got, step);
    got += n;
    // Read stops short only at the end of the stream, so another step would bring nothing.
    if (n < step) break;
  }
  bytes.resize(got);
  return got;
}

size_t MemorySource::ReadSome(uint8_t* data, size_t size) {
  // at_ never passes the size, so the subtraction cannot wrap; at the end it gives 0, which is the
  // end-of-stream answer.
  const size_t n = std::min(size, bytes_.size() - at_);
  if (n != 0) std::memcpy(data, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

void MemorySink::Write(const uint8_t* data, size_t size) {
  bytes_.insert(bytes_.end(), data, data + size);
}

size_t FdSource::ReadSome(uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (WouldBlock(errno)) {
      AwaitReady(fd_, POLLIN);
      continue;
    }
    // EINTR gets past this test without throwing, and the loop repeats the read.
    if (errno != EINTR) throw IoError(IoError::Side::kInput, std::strerror(errno));
  }
}

void FdSink::Write(const uint8_t* data, size_t size) {
  if (buffer_.size() + size <= kBufferSize) {
    buffer_.insert(buffer_.end(), data, data + size);
    return;
  }
  // The buffered bytes are older than `data` and must go out first, or the output would be out of
  // order.
  Flush();
  // A block as large as the buffer is written directly, which saves a copy; a smaller one starts
  // the emptied buffer.
  if (size >= kBufferSize) {
    WriteThrough(data, size);
  } else {
    buffer_.insert(buffer_.end(), data, data + size);
  }
}

void FdSink::Flush() {
  if (buffer_.empty()) return;
  WriteThrough(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FdSink::WriteThrough(const uint8_t* data, size_t size) {
  while (size != 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (WouldBlock(errno)) {
        AwaitReady(fd_, POLLOUT);
        continue;
      }
      if (errno == EPIPE) throw BrokenPipe();
      throw IoError(IoError::Side::kOutput, std::strerror(errno));
    }
    // write may take only part of the block; the loop goes on with the rest until nothing is left.
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace quorvel
