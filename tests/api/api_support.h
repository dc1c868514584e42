// SPDX-License-Identifier: BSD-2-Clause
// Helpers shared by the library's tests: settings from the development
// host's form, and a context that closes itself.
#pragma once

#include <quorvel/quorvel.h>

#include <algorithm>

#include "devhost/dev_host.h"

using namespace quorvel;

namespace qvapi {

// The library's settings that filter as the host's record values do: a check
// box is on only at exactly 1, a block size beyond 0..2 is the nearest end.
inline QuorvelSettings FromHostSettings(const devhost::Settings& h, bool preview, int threads = 0) {
  auto check = [&](int c) { return h.checks[c] == 1 ? 1 : 0; };
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.blur_threshold = h.tracks[kBlurThreshold];
  s.low_diff_range = std::clamp(h.tracks[kLowDiffRange], 0, 2);
  s.low_diff_threshold = h.tracks[kLowDiffThreshold];
  s.interlace_level = h.tracks[kInterlaceLevel];
  s.interlace_count = h.tracks[kInterlaceCount];
  s.interlace_count2 = h.tracks[kInterlaceCount2];
  s.skin_protect = check(kSkinProtect);
  s.blur_mode2 = check(kBlurMode2);
  s.blur5x5 = check(kBlur5x5);
  s.show_strength = check(kShowStrength);
  s.interlace = check(kInterlace);
  s.interlace_two_pass = check(kInterlaceTwoPass);
  s.show_interlace = check(kShowInterlace);
  s.preview = preview ? 1 : 0;
  s.threads = threads;
  return s;
}

class Context {
 public:
  explicit Context(const QuorvelSettings& s) { status_ = quorvel_open(&ctx_, &s); }
  ~Context() { quorvel_close(&ctx_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  QuorvelContext* get() const { return ctx_; }
  int status() const { return status_; }

 private:
  QuorvelContext* ctx_ = nullptr;
  int status_ = 0;
};

}  // namespace qvapi
