// SPDX-License-Identifier: BSD-2-Clause
// Reading structured values from a fuzzer's bytes. Every read succeeds: past
// the end the reader yields zeros, so any input, the empty one included,
// decodes to some case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }

  // The bytes not read yet.
  const uint8_t* rest() const { return data_ + (pos_ < size_ ? pos_ : size_); }
  size_t restSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The rest of the input as an endless stream: it starts over when it runs
// out, so a short input can fill a large frame with a repeating pattern.
class CyclicBytes {
 public:
  CyclicBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() {
    if (size_ == 0) return 0;
    const uint8_t b = data_[pos_];
    pos_ = pos_ + 1 == size_ ? 0 : pos_ + 1;
    return b;
  }
  int16_t NextInt16() {
    const uint16_t lo = Next();
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (Next() << 8)));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A broken invariant is a crash for the fuzzer: say which and abort.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace qvfuzz

#define QV_FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::qvfuzz::Fail(#cond, __FILE__, __LINE__))
