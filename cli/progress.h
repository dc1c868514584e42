// SPDX-License-Identifier: BSD-2-Clause
// The status line on stderr: frames done, speed, elapsed time and, when the
// input's length is known, the percentage and the time still to go.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel {

struct ProgressState {
  int64_t frames = 0;
  double seconds = 0;                     // since the start
  std::optional<double> fraction;         // of the input consumed, 0..1
  std::optional<int64_t> expectedFrames;  // estimated from the input's length
};

// "[42.0%] 1260/3000 frames, 87.31 fps, 0:00:14 elapsed, eta 0:00:19", or
// without a known length "1260 frames, 87.31 fps, 0:00:14 elapsed".
std::string FormatStatus(const ProgressState& state);
// "1260 frames in 0:00:14 (87.31 fps)".
std::string FormatSummary(const ProgressState& state);
// H:MM:SS.
std::string FormatDuration(double seconds);

class ProgressMeter {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic
  using Output = std::function<void(const std::string&)>;

  // `terminal`: redraw one line with '\r' (at most every 250 ms); otherwise
  // print a line at most every second.
  ProgressMeter(bool terminal, Output output, Clock clock = SteadySeconds);

  // `inputBytes`: the input's length when known (a regular file);
  // `headerBytes`: what of it was read before the first frame.
  void Start(std::optional<uint64_t> inputBytes, uint64_t headerBytes);
  void Update(int64_t frames, uint64_t bytesRead);
  // Clears the status line and prints the summary.
  void Finish(int64_t frames, uint64_t bytesRead);
  // Ends a status line left on the terminal, before an error message.
  void Interrupt();

  static double SteadySeconds();

 private:
  ProgressState State(int64_t frames, uint64_t bytesRead) const;

  bool terminal_;
  Output output_;
  Clock clock_;
  double start_ = 0;
  double lastDrawn_ = -1e9;
  size_t lastLength_ = 0;
  std::optional<uint64_t> inputBytes_;
  uint64_t headerBytes_ = 0;
};

}  // namespace quorvel
