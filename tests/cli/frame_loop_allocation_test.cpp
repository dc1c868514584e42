// SPDX-License-Identifier: BSD-2-Clause
// The command's frame loop takes its memory with its first frames and no
// more after: while the frames in the middle of a stream go through, nothing
// in the process allocates (the library's context included), at one thread
// and at all, in a picture mode and a view, for Y4M and raw YC. Every
// allocation of the process is counted by standing in for the
// C library's allocator (which it then calls).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/demo_clip.h"
#include "tests/support/demo_frame.h"
#include "cli/frame_loop.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "cli/yc_stream.h"
#include "devhost/yc_file.h"
#include "tests/allocation_count.h"

using namespace quorvel;

namespace {

// Takes the output and keeps nothing of it.
class DiscardingSink : public quorvel::ByteSink {
 public:
  void Write(const uint8_t*, size_t) override {}
};

// Counts every allocation of the process while frames `from` to `to` - 1
// are written, the loop long since full and every thread of it started.
class CountingWriter : public quorvel::FrameWriter {
 public:
  CountingWriter(quorvel::FrameWriter& writer, int64_t from, int64_t to)
      : writer_(writer), from_(from), to_(to) {}
  void WriteFrame(const std::string& parameters, const uint8_t* bytes, size_t size) override {
    if (written_ == from_) {
      qvtest::StartCountingAllocations();
    }
    writer_.WriteFrame(parameters, bytes, size);
    if (++written_ == to_) qvtest::StopCountingAllocations();
  }
  void Finish() override { writer_.Finish(); }
  int64_t written() const { return written_; }

 private:
  quorvel::FrameWriter& writer_;
  const int64_t from_, to_;
  int64_t written_ = 0;
};

std::string DemoStream(int32_t width, int32_t height, int32_t frames) {
  std::string s = quorvel::DemoClipHeader(width, height) + "\n";
  for (int32_t f = 0; f < frames; ++f) {
    const quorvel::DemoPicture p =
        quorvel::GenerateDemoPicture(f % quorvel::kDemoFrames, width, height);
    s += "FRAME\n";
    for (const auto* plane : {&p.y, &p.cb, &p.cr}) s.append(plane->begin(), plane->end());
  }
  return s;
}

std::vector<uint8_t> DemoYcStream(int32_t width, int32_t height, int32_t frames) {
  std::vector<devhost::Image> images;
  for (int32_t f = 0; f < frames; ++f)
    images.push_back(quorvel::GenerateDemoFrame(f % quorvel::kDemoFrames, width, height));
  return devhost::EncodeYcFrames(images);
}

class FrameLoopAllocationTest : public testing::TestWithParam<int32_t> {};

TEST_P(FrameLoopAllocationTest, FramesInTheMiddleAllocateNothing) {
  const std::string input = DemoStream(480, 270, 30);
  for (bool strengthView : {false, true}) {
    SCOPED_TRACE(strengthView ? "strength view" : "picture");
    quorvel::MemorySource source(input);
    DiscardingSink sink;
    quorvel::Y4mReader reader(source);
    quorvel::Y4mWriter y4m(sink, reader.format());
    CountingWriter writer(y4m, 12, 24);
    quorvel::FilterJob job;
    job.settings.show_strength = strengthView ? 1 : 0;
    job.settings.threads = GetParam();
    EXPECT_EQ(quorvel::FilterStream(reader, writer, job), 30);
    EXPECT_EQ(writer.written(), 30);
    EXPECT_EQ(qvtest::AllocationsCounted(), 0);
  }
}

TEST_P(FrameLoopAllocationTest, RawYcFramesInTheMiddleAllocateNothing) {
  const std::vector<uint8_t> input = DemoYcStream(480, 270, 30);
  quorvel::MemorySource source(input);
  DiscardingSink sink;
  quorvel::YcReader reader(source, quorvel::YcFormat(480, 270));
  quorvel::YcWriter yc(sink);
  CountingWriter writer(yc, 12, 24);
  quorvel::FilterJob job;
  job.settings.threads = GetParam();
  EXPECT_EQ(quorvel::FilterStream(reader, writer, job), 30);
  EXPECT_EQ(writer.written(), 30);
  EXPECT_EQ(qvtest::AllocationsCounted(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, FrameLoopAllocationTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 1 ? std::string("OneThread")
                                                  : std::string("AllCores");
                         });

}  // namespace
