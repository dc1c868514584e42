// SPDX-License-Identifier: BSD-2-Clause
// Deterministic pseudo-random numbers for test data (xorshift32).
#pragma once

#include <cstdint>

namespace qvtest {

class Random {
 public:
  explicit Random(uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Uniform in [lo, hi].
  int32_t In(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t x_;
};

}  // namespace qvtest
