// SPDX-License-Identifier: BSD-2-Clause
// Rows of samples for the kernel tests: random or at the extremes, placed at
// varying alignments, with guard samples around them that no kernel may touch.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/random.h"

namespace qvspeed {

using qvtest::Random;

// How a row's samples are drawn.
enum class Fill {
  kRandom,     // uniform over the given range
  kLowEnd,     // the two lowest values of the range
  kHighEnd,    // the two highest
  kBothEnds,   // the lowest and the highest
  kFewLevels,  // a handful of nearby values, so that equal neighbours are common
};
inline constexpr Fill kAllFills[] = {Fill::kRandom, Fill::kLowEnd, Fill::kHighEnd, Fill::kBothEnds,
                                     Fill::kFewLevels};

inline int16_t Draw(Random& random, Fill fill, int32_t lo, int32_t hi) {
  switch (fill) {
    case Fill::kRandom:
      return static_cast<int16_t>(random.In(lo, hi));
    case Fill::kLowEnd:
      return static_cast<int16_t>(lo + random.In(0, 1));
    case Fill::kHighEnd:
      return static_cast<int16_t>(hi - random.In(0, 1));
    case Fill::kBothEnds:
      return static_cast<int16_t>(random.In(0, 1) ? hi : lo);
    case Fill::kFewLevels:
      return static_cast<int16_t>(lo + (hi - lo) / 2 + random.In(-2, 2));
  }
  return 0;
}

constexpr int32_t kGuard = 40;

// A row of `width` samples of T inside a larger buffer, starting `shift`
// elements after an aligned guard, so that kernels meet every alignment.
template <typename T>
class GuardedRow {
 public:
  GuardedRow(int32_t width, int32_t shift, T guard)
      : width_(width),
        shift_(shift),
        guard_(guard),
        storage_(static_cast<size_t>(width + 2 * kGuard + shift), guard) {}
  T* data() { return storage_.data() + kGuard + shift_; }
  const T* data() const { return storage_.data() + kGuard + shift_; }
  T& operator[](int32_t i) { return data()[i]; }
  const T& operator[](int32_t i) const { return data()[i]; }
  int32_t width() const { return width_; }
  // True when nothing outside the row changed.
  bool GuardsIntact() const {
    for (int32_t i = 0; i < kGuard + shift_; ++i)
      if (!(storage_[i] == guard_)) return false;
    for (size_t i = static_cast<size_t>(kGuard + shift_ + width_); i < storage_.size(); ++i)
      if (!(storage_[i] == guard_)) return false;
    return true;
  }

 private:
  int32_t width_, shift_;
  T guard_;
  std::vector<T> storage_;
};

// The widths every kernel is tried at: every one up to 33 (all the heads and
// tails), and a few longer rows.
inline std::vector<int32_t> KernelWidths() {
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= 33; ++w) widths.push_back(w);
  // About whole steps of the widest kernels (32 and 16 pixels) and past them.
  for (int32_t w : {34, 35, 36, 47, 63, 64, 65, 66, 95, 96, 97, 100, 129, 257}) widths.push_back(w);
  return widths;
}

}  // namespace qvspeed
