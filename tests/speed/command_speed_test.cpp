// SPDX-License-Identifier: BSD-2-Clause
// The command's speed options and its overlapped frame loop: the same
// output for every thread count and instruction-set level (the context's
// threads and its cpu setting) as the reference stages give frame by
// frame, frames in order, and faults on either side handled as the
// frame-by-frame loop handles them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/demo_clip.h"
#include "cli/frame_loop.h"
#include "cli/options.h"
#include "cli/stream_error.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "tests/cli/frame_by_frame.h"
#include "tests/speed/speed_scope.h"

namespace {

using qvspeed::SpeedScope;

// Frames of the demo clip around its interlaced segment, as a Y4M stream.
std::string DemoStream(int32_t width, int32_t height, int32_t first, int32_t frames) {
  std::string s = quorvel::DemoClipHeader(width, height) + "\n";
  for (int32_t f = first; f < first + frames; ++f) {
    const quorvel::DemoPicture p = quorvel::GenerateDemoPicture(f, width, height);
    s += "FRAME\n";
    for (const auto* plane : {&p.y, &p.cb, &p.cr}) s.append(plane->begin(), plane->end());
  }
  return s;
}

struct Outcome {
  std::string output;
  std::string inputFault;
  int64_t frames = -1;
};

// Through the command's frame loop, its context on `threads` threads (0: one
// per core), its kernels capped at `level`.
Outcome Filter(const std::string& input, CpuLevel level, int threads,
               quorvel::ByteSink* sink = nullptr) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink memory;
  Outcome outcome;
  try {
    quorvel::Y4mReader reader(source);
    quorvel::Y4mWriter writer(sink ? *sink : memory, reader.format());
    quorvel::FilterJob job;
    job.settings.threads = threads;
    job.settings.cpu = QUORVEL_CPU_SCALAR + static_cast<int>(level);
    outcome.frames = quorvel::FilterStream(reader, writer, job);
  } catch (const quorvel::InputError& e) {
    outcome.inputFault = e.Describe();
  }
  outcome.output = memory.text();
  return outcome;
}

// 320 x 200 is split across threads; frames 7 to 14 cross into the
// interlaced segment of the clip.
const std::string& Stream() {
  static const std::string stream = DemoStream(320, 200, 7, 8);
  return stream;
}

// The reference stages through the development host, frame by frame.
const Outcome& Reference() {
  static const Outcome reference = [] {
    SpeedScope scope;
    Outcome outcome;
    outcome.output = qvcli::FrameByFrame(Stream(), devhost::DefaultSettings());
    outcome.frames = 8;
    return outcome;
  }();
  return reference;
}

TEST(CommandSpeed, EveryThreadCountAndLevelGivesTheReferenceOutput) {
  ASSERT_EQ(Reference().output.size(), Stream().size());
  for (CpuLevel level : qvspeed::LevelsOfThisCpu()) {
    for (int32_t threads : qvspeed::kThreadCounts) {
      const Outcome fast = Filter(Stream(), level, threads);
      EXPECT_EQ(fast.frames, 8);
      EXPECT_TRUE(fast.output == Reference().output)
          << CpuLevelName(level) << ", " << threads << " threads";
    }
  }
  QV_SKIP_LEVELS_THIS_CPU_LACKS();
}

TEST(CommandSpeed, AnInputFaultComesAfterEveryFrameBeforeIt) {
  // The stream cut in the middle of its sixth frame.
  const size_t frameBytes = 6 + 320 * 200 * 3 / 2;
  const size_t header = Stream().find('\n') + 1;
  const std::string cut = Stream().substr(0, header + 5 * frameBytes + frameBytes / 2);
  for (int32_t threads : {1, 0}) {
    const Outcome outcome = Filter(cut, DetectCpuLevel(), threads);
    EXPECT_NE(outcome.inputFault.find("frame 5"), std::string::npos) << outcome.inputFault;
    EXPECT_TRUE(outcome.output == Reference().output.substr(0, header + 5 * frameBytes))
        << threads << " threads";
  }
}

// A downstream reader that goes away after some bytes.
class ClosingSink : public quorvel::ByteSink {
 public:
  explicit ClosingSink(size_t limit) : limit_(limit) {}
  void Write(const uint8_t*, size_t size) override {
    written_ += size;
    if (written_ > limit_) throw quorvel::BrokenPipe();
  }
  size_t written() const { return written_; }

 private:
  size_t limit_, written_ = 0;
};

TEST(CommandSpeed, AnOutputFaultStopsTheFramesInFlight) {
  for (int32_t threads : {1, 0}) {
    ClosingSink sink(200000);
    EXPECT_THROW(Filter(Stream(), DetectCpuLevel(), threads, &sink), quorvel::BrokenPipe)
        << threads << " threads";
    // The writes stop at the fault: at most the frame that failed is tried.
    EXPECT_LT(sink.written(), 200000u + 2 * (6 + 320 * 200 * 3 / 2));
  }
}

TEST(CommandSpeed, ThreadAndCpuOptions) {
  using quorvel::ParseCommandLine;
  EXPECT_EQ(ParseCommandLine({"in", "out"}).settings.threads, 0);
  EXPECT_EQ(ParseCommandLine({"--threads=1", "in", "out"}).settings.threads, 1);
  EXPECT_EQ(ParseCommandLine({"--threads", "16", "in", "out"}).settings.threads, 16);
  EXPECT_EQ(ParseCommandLine({"--threads=1024", "in", "out"}).settings.threads, 1024);
  EXPECT_EQ(ParseCommandLine({"in", "out"}).settings.cpu, QUORVEL_CPU_AUTO);
  EXPECT_EQ(ParseCommandLine({"--cpu=auto", "in", "out"}).settings.cpu, QUORVEL_CPU_AUTO);
  // Every level by its name, those this CPU lacks too (they run the best it
  // has, which EveryThreadCountAndLevelGivesTheReferenceOutput holds to the
  // reference).
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2, CpuLevel::kAvx512})
    EXPECT_EQ(
        ParseCommandLine({"--cpu=" + std::string(CpuLevelName(level)), "in", "out"}).settings.cpu,
        QUORVEL_CPU_SCALAR + static_cast<int>(level))
        << CpuLevelName(level);
  for (const char* bad : {"--threads=-1", "--threads=1025", "--threads=two",
                          "--threads=", "--cpu=avx", "--cpu=", "--cpu=SSE2", "--cpu=2"})
    EXPECT_THROW(ParseCommandLine({bad, "in", "out"}), quorvel::UsageError) << bad;
}

}  // namespace
