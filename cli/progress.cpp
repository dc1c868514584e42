// SPDX-License-Identifier: BSD-2-Clause
#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// Shows 0.00 while no time has passed, rather than dividing by zero.
std::string Fps(const ProgressState& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f fps",
                s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0.0);
  return text;
}

}  // namespace

std::string FormatDuration(double seconds) {
  // Fractions are dropped and negative times count as zero: 3725.9 gives 1:02:05. Hours are not
  // wrapped at 24.
  const int64_t total = static_cast<int64_t>(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(total / 3600),
                static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
  return text;
}

std::string FormatStatus(const ProgressState& s) {
  std::string text;
  if (s.fraction) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "[%.1f%%] ", 100.0 * *s.fraction);
    text += percent;
  }
  text += std::to_string(s.frames);
  if (s.expectedFrames) {
    text += '/';
    text += std::to_string(*s.expectedFrames);
  }
  text += " frames, ";
  text += Fps(s);
  text += ", ";
  text += FormatDuration(s.seconds);
  text += " elapsed";
  // Assumes the rest goes at the average speed so far: 14 s at 0.42 leaves 14 * 0.58 / 0.42 = 19.3
  // s. A fraction of 0 would divide by zero, so no estimate is shown.
  if (s.fraction && *s.fraction > 0) {
    text += ", eta ";
    text += FormatDuration(s.seconds * (1.0 - *s.fraction) / *s.fraction);
  }
  return text;
}

std::string FormatSummary(const ProgressState& s) {
  return std::to_string(s.frames) + " frames in " + FormatDuration(s.seconds) + " (" + Fps(s) + ")";
}

double ProgressMeter::SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ProgressMeter::ProgressMeter(bool terminal, Output output, Clock clock)
    : terminal_(terminal), output_(std::move(output)), clock_(std::move(clock)) {}

// Sets the origin of the elapsed time, so it has to come before the first Update or Finish.
void ProgressMeter::Start(std::optional<uint64_t> inputBytes, uint64_t headerBytes) {
  start_ = clock_();
  inputBytes_ = inputBytes;
  headerBytes_ = headerBytes;
}

ProgressState ProgressMeter::State(int64_t frames, uint64_t bytesRead) const {
  ProgressState s;
  s.frames = frames;
  s.seconds = clock_() - start_;
  if (inputBytes_ && *inputBytes_ > 0) {
    // More bytes than the stated length may be read, so the fraction stops at 1.
    s.fraction = std::min(1.0, static_cast<double>(bytesRead) / static_cast<double>(*inputBytes_));
    // Frames of equal size: those read so far tell how many there are.
    if (frames > 0 && bytesRead > headerBytes_ && *inputBytes_ >= bytesRead) {
      // With a 100-byte header, 10 frames and 1100 of 3100 bytes read, a frame takes 100 bytes and
      // the estimate is 10 + 20 = 30. The condition above keeps the divisor positive.
      const double perFrame = static_cast<double>(bytesRead - headerBytes_) / frames;
      s.expectedFrames =
          frames + std::llround(static_cast<double>(*inputBytes_ - bytesRead) / perFrame);
    }
  }
  return s;
}

void ProgressMeter::Update(int64_t frames, uint64_t bytesRead) {
  const double now = clock_();
  // Calls that come too soon are dropped, which loses nothing as each carries running totals. The
  // initial lastDrawn_ of -1e9 lets the first one through.
  if (now - lastDrawn_ < (terminal_ ? 0.25 : 1.0)) return;
  lastDrawn_ = now;
  const std::string line = FormatStatus(State(frames, bytesRead));
  if (terminal_) {
    std::string text(1, '\r');
    text += line;
    // '\r' does not erase, so a shorter line is padded over the old one's tail: 55 characters
    // after 60 get 5 spaces.
    if (line.size() < lastLength_) text.append(lastLength_ - line.size(), ' ');
    lastLength_ = line.size();
    output_(text);
  } else {
    output_(line + "\n");
  }
}

void ProgressMeter::Finish(int64_t frames, uint64_t bytesRead) {
  std::string text;
  if (terminal_ && lastLength_ > 0) text += '\r';
  // The length is measured after the '\r', which takes no column. Off a terminal lastLength_ stays
  // 0, so neither '\r' nor padding is added.
  const size_t start = text.size();
  text += "quorvel: ";
  text += FormatSummary(State(frames, bytesRead));
  if (text.size() - start < lastLength_) text.append(lastLength_ - (text.size() - start), ' ');
  text += '\n';
  lastLength_ = 0;
  output_(text);
}

// Does nothing when no status line is open; zeroing the length keeps a second call from adding an
// empty line and a later Finish from padding.
void ProgressMeter::Interrupt() {
  if (terminal_ && lastLength_ > 0) output_("\n");
  lastLength_ = 0;
}

}  // namespace quorvel
