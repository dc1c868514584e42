// SPDX-License-Identifier: BSD-2-Clause
// The status line: its wording with and without a known length, and how
// often it is drawn (on a clock the test sets).
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace {

using quorvel::ProgressState;

TEST(Progress, StatusLines) {
  const struct {
    ProgressState state;
    const char* line;
  } cases[] = {
      {{1260, 14.431, 0.42, 3000},
       "[42.0%] 1260/3000 frames, 87.31 fps, 0:00:14 elapsed, eta 0:00:19"},
      {{1260, 14.431, std::nullopt, std::nullopt}, "1260 frames, 87.31 fps, 0:00:14 elapsed"},
      {{0, 0, 0.0, 100}, "[0.0%] 0/100 frames, 0.00 fps, 0:00:00 elapsed"},
      {{7, 4000.5, 0.5, 14}, "[50.0%] 7/14 frames, 0.00 fps, 1:06:40 elapsed, eta 1:06:40"},
  };
  for (const auto& c : cases) EXPECT_EQ(quorvel::FormatStatus(c.state), c.line);
  EXPECT_EQ(quorvel::FormatSummary({3000, 34.4, std::nullopt, std::nullopt}),
            "3000 frames in 0:00:34 (87.21 fps)");
}

struct Recorder {
  double now = 100;
  std::string text;
  quorvel::ProgressMeter Meter(bool terminal) {
    return quorvel::ProgressMeter(
        terminal, [this](const std::string& s) { text += s; }, [this] { return now; });
  }
};

// The clock advances in steps a double holds exactly.
TEST(Progress, TerminalRedrawsOneLineAtMostEveryQuarterSecond) {
  Recorder r;
  quorvel::ProgressMeter meter = r.Meter(true);
  meter.Start(1000, 0);
  meter.Update(1, 100);  // drawn: the first update
  r.now += 0.125;
  meter.Update(2, 200);  // too soon
  r.now += 0.375;
  meter.Update(3, 300);
  EXPECT_EQ(r.text,
            "\r[10.0%] 1/10 frames, 0.00 fps, 0:00:00 elapsed, eta 0:00:00"
            "\r[30.0%] 3/10 frames, 6.00 fps, 0:00:00 elapsed, eta 0:00:01");
  r.text.clear();
  r.now += 0.5;
  meter.Finish(10, 1000);
  // The summary overwrites the status line, padded over its whole length.
  EXPECT_EQ(r.text,
            "\rquorvel: 10 frames in 0:00:01 (10.00 fps)" + std::string(59 - 41, ' ') + "\n");
}

TEST(Progress, ElsewhereOneLineASecondAndNoCarriageReturn) {
  Recorder r;
  quorvel::ProgressMeter meter = r.Meter(false);
  meter.Start(std::nullopt, 0);
  for (int i = 1; i <= 30; ++i) {
    meter.Update(i, 100u * i);
    r.now += 0.125;
  }
  meter.Finish(30, 3000);
  EXPECT_EQ(r.text,
            "1 frames, 0.00 fps, 0:00:00 elapsed\n"
            "9 frames, 9.00 fps, 0:00:01 elapsed\n"
            "17 frames, 8.50 fps, 0:00:02 elapsed\n"
            "25 frames, 8.33 fps, 0:00:03 elapsed\n"
            "quorvel: 30 frames in 0:00:03 (8.00 fps)\n");
}

// 100 bytes of header, then frames of 100 bytes: 9 frames in 1000 bytes.
TEST(Progress, HeaderBytesDoNotCountAsFrames) {
  Recorder r;
  quorvel::ProgressMeter meter = r.Meter(false);
  meter.Start(1000, 100);
  meter.Update(1, 200);
  EXPECT_EQ(r.text, "[20.0%] 1/9 frames, 0.00 fps, 0:00:00 elapsed, eta 0:00:00\n");
}

TEST(Progress, InterruptEndsTheStatusLine) {
  Recorder r;
  quorvel::ProgressMeter meter = r.Meter(true);
  meter.Start(std::nullopt, 0);
  meter.Interrupt();
  EXPECT_EQ(r.text, "");  // nothing drawn yet, nothing to end
  meter.Update(1, 1);
  meter.Interrupt();
  EXPECT_EQ(r.text.back(), '\n');
}

}  // namespace
