// SPDX-License-Identifier: BSD-2-Clause
// The overlapped frame loop against frames taken one at a time through the
// per-pixel reference conversions around the development host: the same
// bytes whatever the frames in flight, the filter's threads, the layout (odd
// sizes, frames the library converts in bands) and the frame mode; and a
// frame the library cannot filter ends the stream after the frames before it.
#include "cli/frame_pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_filter.h"
#include "cli/y4m_header.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "cli_test_support.h"
#include "frame_by_frame.h"
#include "lib/context.h"
#include "lib/testing.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

struct Layout {
  const char* colourSpace;
  int32_t width, height;
};

// 257 x 131 is large enough for the library to convert it in bands of rows.
constexpr Layout kLayouts[] = {{"420jpeg", 37, 23}, {"422p10", 40, 17}, {"444", 16, 16},
                               {"411", 35, 12},     {"mono", 33, 9},    {"420p10", 257, 131}};

constexpr int kFrames = 9;  // more than the slots, so that each is used again

// Grain on a gradient that moves from frame to frame, so that the filter
// smooths part of it and leaves the rest.
std::string Stream(const Layout& layout, uint32_t seed, int frames = kFrames) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(layout.width) + " H" +
                             std::to_string(layout.height) + " F25:1 C" + layout.colourSpace;
  const quorvel::StreamFormat f = quorvel::ParseY4mHeader(header);
  const uint32_t s = 1u << (f.bitDepth - 8);
  qvtest::Random random(seed);
  std::string stream = header + "\n";
  for (int frame = 0; frame < frames; ++frame) {
    stream += "FRAME\n";
    const size_t luma = static_cast<size_t>(f.width) * f.height;
    const size_t samples = f.frameBytes() / f.bytesPerSample();
    for (size_t i = 0; i < samples; ++i) {
      const uint32_t v =
          i < luma ? (40 + (i % f.width + i / f.width + 3 * frame) % 60) * s + random.Below(5 * s)
                   : (100 + random.Below(50)) * s;
      stream += static_cast<char>(v & 0xFF);
      if (f.bitDepth > 8) stream += static_cast<char>(v >> 8);
    }
  }
  return stream;
}

// The command's stage, failing with the library's out-of-memory from frame
// `failAt` on (-1: never) as a context whose memory runs out would.
class StageFilter : public quorvel::SlotFilter {
 public:
  StageFilter(quorvel::FrameFilter& filter, int64_t failAt) : filter_(filter), failAt_(failAt) {}
  void Run(quorvel::FrameSlot& slot) override {
    if (failAt_ >= 0 && slot.index >= failAt_)
      throw quorvel::FilterError(QUORVEL_ENOMEM, slot.index);
    quorvel::FilterStage(filter_, slot);
  }

 private:
  quorvel::FrameFilter& filter_;
  const int64_t failAt_;
};

struct Outcome {
  std::string output;
  std::string fault;  // the InputError's description
  int64_t frames = -1;
};

// Through the pipeline with `filters` contexts and `slots` slots; the
// pipeline may start `threadLimit` threads (-1: any).
struct Spread {
  int32_t slots = 4;
  int32_t filters = 1;
  int64_t failAt = -1;
  bool contextFails = false;
  int32_t threadLimit = -1;
};

Outcome Overlapped(const std::string& input, const QuorvelSettings& settings, const Spread& how) {
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  quorvel::Y4mReader reader(source);
  quorvel::Y4mWriter writer(sink, reader.format());
  std::vector<std::unique_ptr<quorvel::FrameFilter>> filters;
  std::vector<std::unique_ptr<StageFilter>> stages;
  quorvel::PipelineJob job{&reader, &writer, {}, nullptr, how.slots};
  job.threadStartLimitForTesting = how.threadLimit;
  for (int32_t f = 0; f < how.filters; ++f) {
    filters.push_back(std::make_unique<quorvel::FrameFilter>(reader.format(), settings));
    if (how.contextFails) SetContextAllocationFailsForTesting(filters.back()->context(), true);
    stages.push_back(std::make_unique<StageFilter>(*filters.back(), how.failAt));
    job.filters.push_back(stages.back().get());
  }
  Outcome run;
  try {
    run.frames = quorvel::RunFramePipeline(job);
  } catch (const quorvel::InputError& e) {
    run.fault = e.Describe();
  }
  run.output = sink.text();
  return run;
}

TEST(FramePipeline, AnySlotsAndThreadsGiveTheFrameByFrameOutput) {
  uint32_t seed = 1;
  for (const Layout& layout : kLayouts) {
    for (const char* options : {"", "--show-strength=1"}) {
      devhost::Settings settings = devhost::DefaultSettings();
      ASSERT_FALSE(devhost::ApplySettingOptions(settings, options));
      const std::string input = Stream(layout, ++seed);
      const std::string expected = qvcli::FrameByFrame(input, settings);
      for (int threads : {1, 2, 0}) {
        QuorvelSettings library = qvcli::LibrarySettings(settings);
        library.threads = threads;
        for (const Spread how :
             {Spread{1, 1}, Spread{2, 1}, Spread{3, 1}, Spread{4, 1}, Spread{6, 1}, Spread{2, 2},
              Spread{4, 2}, Spread{5, 3}, Spread{3, 3}}) {
          SCOPED_TRACE(std::string(layout.colourSpace) + " " + options + ", " +
                       std::to_string(threads) + " threads, " + std::to_string(how.slots) +
                       " slots, " + std::to_string(how.filters) + " filters");
          const Outcome run = Overlapped(input, library, how);
          EXPECT_EQ(run.fault, "");
          EXPECT_EQ(run.frames, kFrames);
          EXPECT_TRUE(run.output == expected);
        }
      }
    }
  }
}

// The header and the frames before the one the filter failed on, and the
// fault names that frame, whatever the slots; a fault of the input later in
// the stream stays unseen behind it.
TEST(FramePipeline, AFilterFaultComesAfterEveryFrameBeforeIt) {
  const Layout layout{"420jpeg", 37, 23};
  const std::string input = Stream(layout, 7);
  const std::string expected = qvcli::FrameByFrame(input, devhost::DefaultSettings());
  const size_t header = input.find('\n') + 1;
  const size_t frameBytes = 6 + 37 * 23 + 2 * 19 * 12;
  const std::string truncated = input.substr(0, header + 6 * frameBytes + 100);
  for (const Spread base : {Spread{1, 1}, Spread{2, 1}, Spread{4, 1}, Spread{4, 2}, Spread{5, 3}}) {
    for (int64_t failAt : {0, 1, 5}) {
      for (const std::string* stream : {&input, &truncated}) {
        SCOPED_TRACE(std::to_string(base.slots) + " slots, " + std::to_string(base.filters) +
                     " filters, failing at frame " + std::to_string(failAt) +
                     (stream == &truncated ? ", input truncated in frame 6" : ""));
        Spread how = base;
        how.failAt = failAt;
        const Outcome run = Overlapped(*stream, quorvel::DefaultSettings(), how);
        EXPECT_EQ(run.fault,
                  "frame " + std::to_string(failAt) + ": the filter failed: out of memory");
        EXPECT_TRUE(run.output == expected.substr(0, header + failAt * frameBytes));
      }
    }
  }
}

// A context that cannot have the memory for its first frame: nothing but
// the header goes out.
TEST(FramePipeline, TheLibrarysFailureIsAFaultAtItsFrame) {
  const std::string input = Stream({"422p10", 40, 17}, 3, 3);
  for (int32_t filters : {1, 3}) {
    Spread how{4, filters};
    how.contextFails = true;
    const Outcome run = Overlapped(input, quorvel::DefaultSettings(), how);
    EXPECT_EQ(run.fault, "frame 0: the filter failed: out of memory") << filters << " filters";
    EXPECT_EQ(run.output, input.substr(0, input.find('\n') + 1)) << filters << " filters";
  }
}

// Threads the system refuses: the reader, the writer or further filters
// that cannot start leave their work to the threads there are, down to the
// caller alone, with the same output and the same fault at the same frame.
TEST(FramePipeline, ThreadsThatCannotStartLeaveTheirWorkToTheOthers) {
  const Layout layout{"420p10", 257, 131};
  const std::string input = Stream(layout, 11);
  const std::string expected = qvcli::FrameByFrame(input, devhost::DefaultSettings());
  const size_t header = input.find('\n') + 1;
  const size_t frameBytes = (expected.size() - header) / kFrames;
  for (int32_t filters : {1, 3}) {
    for (int32_t limit : {0, 1, 2, 3}) {
      for (int64_t failAt : {-1, 4}) {
        SCOPED_TRACE(std::to_string(filters) + " filters, " + std::to_string(limit) +
                     " threads may start, failing at frame " + std::to_string(failAt));
        Spread how{filters + 2, filters};
        how.threadLimit = limit;
        how.failAt = failAt;
        const Outcome run = Overlapped(input, quorvel::DefaultSettings(), how);
        if (failAt < 0) {
          EXPECT_EQ(run.fault, "");
          EXPECT_EQ(run.frames, kFrames);
          EXPECT_TRUE(run.output == expected);
        } else {
          EXPECT_EQ(run.fault, "frame 4: the filter failed: out of memory");
          EXPECT_TRUE(run.output == expected.substr(0, header + 4 * frameBytes));
        }
      }
    }
  }
}

// The command's threads over its contexts: all the threads asked for, about
// one a context up to four, then four contexts, then about four a context,
// and no more contexts than their memory allows.
TEST(FramePipeline, TheThreadsAreSpreadOverContextsTheMemoryAllows) {
  struct Case {
    int32_t width, height, threads;
    std::vector<int32_t> spread;
  };
  const Case cases[] = {
      {1920, 1080, 1, {1}},
      {1920, 1080, 2, {1, 1}},
      {1920, 1080, 3, {1, 1, 1}},
      {1920, 1080, 4, {1, 1, 1, 1}},
      {1920, 1080, 5, {2, 1, 1, 1}},
      {1920, 1080, 8, {2, 2, 2, 2}},
      {1920, 1080, 16, {4, 4, 4, 4}},
      {1920, 1080, 17, {4, 4, 3, 3, 3}},
      {1920, 1080, 15, {4, 4, 4, 3}},
      {1920, 1080, 64, {7, 7, 7, 7, 6, 6, 6, 6, 6, 6}},  // ten contexts' memory at most
      {3840, 2160, 4, {2, 1, 1}},
      {3840, 2160, 15, {5, 5, 5}},
      {7680, 4320, 2, {2}},
      {3840, 2160, 64, {22, 21, 21}},
      {7680, 4320, 15, {15}},
      {7680, 4320, 64, {64}},
      {64, 48, 200, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},  // 200 is 64
  };
  for (const Case& c : cases) {
    const quorvel::StreamFormat format = quorvel::ParseY4mHeader(
        "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) + " F25:1");
    QuorvelSettings settings = quorvel::DefaultSettings();
    settings.threads = c.threads;
    EXPECT_EQ(quorvel::FilterThreads(format, settings), c.spread)
        << c.width << "x" << c.height << ", " << c.threads << " threads";
  }
  QuorvelSettings everyCore = quorvel::DefaultSettings();
  const quorvel::StreamFormat format = quorvel::ParseY4mHeader("YUV4MPEG2 W640 H480 F25:1");
  int32_t total = 0;
  for (int32_t threads : quorvel::FilterThreads(format, everyCore)) total += threads;
  EXPECT_EQ(total, std::min<int32_t>(64, std::max(1u, std::thread::hardware_concurrency())));
}

// The command under real limits, in a child of its own: a process limit
// (RLIMIT_NPROC, as containers set) and an address-space limit with a stack
// size no thread can have (ulimit -s and -v: glibc takes a thread's stack
// size from the stack limit). The run goes through on the threads the
// system gives, down to none besides the caller; where even the frame's
// memory cannot be had it ends with a message and exit 1. Either way no
// temporary file is left.
struct LimitCase {
  const char* name;
  const char* limit;  // the shell's prefix for the command
  bool nproc;         // RLIMIT_NPROC: as root only for another user
  bool addressSpace;  // ulimit -v: not under the sanitizers' shadow memory
  bool large;         // a 3840x2160 frame instead of the small stream
  int status;
};

constexpr LimitCase kLimitCases[] = {
    {"one process, no thread", "prlimit --nproc=1", true, false, false, 0},
    {"two processes", "prlimit --nproc=2", true, false, false, 0},
    {"three processes", "prlimit --nproc=3", true, false, false, 0},
    {"six processes", "prlimit --nproc=6", true, false, false, 0},
    {"room for no thread's stack", "ulimit -s 1048576; ulimit -v 600000;", false, true, false, 0},
    {"room for a thread's stack or two", "ulimit -s 1048576; ulimit -v 2600000;", false, true,
     false, 0},
    {"no room for the frame", "ulimit -s 1048576; ulimit -v 100000;", false, true, true, 1},
};

bool UnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

TEST(FramePipeline, TheCommandRunsOnTheThreadsAProcessLimitLeaves) {
  const std::string small = Stream({"420jpeg", 320, 240}, 5, 5);
  const std::string expected = qvcli::FrameByFrame(small, devhost::DefaultSettings());
  const std::string large = Stream({"420jpeg", 3840, 2160}, 6, 1);
  const bool root = ::geteuid() == 0;
  // Root is exempt from RLIMIT_NPROC: its cases run as another user, which
  // needs setpriv and a build that user may run.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const bool canDrop =
      !root || qvcli::RunShell(nobody + qvcli::Quorvel() + " --version").status == 0;
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.name);
    if (c.nproc && !canDrop) {
      std::cout
          << "[ SKIPPED  ] " << c.name
          << ": root is exempt from RLIMIT_NPROC, and another user cannot run the build here\n";
      continue;
    }
    if (c.addressSpace && UnderSanitizers()) {
      std::cout << "[ SKIPPED  ] " << c.name
                << ": the sanitizers' shadow memory does not fit an address-space limit\n";
      continue;
    }
    qvcli::TempDir dir;
    // Another user must read the input and write beside the output.
    ::chmod(dir.path().c_str(), 0777);
    qvcli::WriteFile(dir / "in.y4m", c.large ? large : small);
    ::chmod((dir / "in.y4m").c_str(), 0644);
    const std::string drop = c.nproc && root ? nobody : "";
    // The leak checker needs a thread of its own at exit, which a process
    // limit refuses it.
    const std::string leaks =
        UnderSanitizers() ? "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; " : "";
    const std::string command =
        leaks + (c.nproc ? drop + c.limit + " " : std::string(c.limit) + " ");
    const qvcli::ProcessResult r = qvcli::RunShell(command + qvcli::Quorvel() + " " +
                                                   (dir / "in.y4m") + " " + (dir / "out.y4m"));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(qvcli::ReadFile(dir / "out.y4m") == expected);
      EXPECT_EQ(dir.Entries().size(), 2u) << "a temporary file was left";
    } else {
      EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.y4m"}) << "a temporary file was left";
    }
  }
}

}  // namespace
