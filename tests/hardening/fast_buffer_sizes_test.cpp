// SPDX-License-Identifier: BSD-2-Clause
// The sizes of the fast path's buffers are refused, never wrapped, when they
// do not fit the machine: a 32-bit module's largest block is INT32_MAX bytes,
// where a frame 1,400,000 pixels wide on 15 threads needs more than 4 GB of
// scratch. The same frames fit a 64-bit build.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "pipeline/fast_buffers.h"

using namespace quorvel;

namespace {

constexpr size_t kLimit32 = static_cast<size_t>(std::numeric_limits<int32_t>::max());
constexpr size_t kLimit64 = static_cast<size_t>(std::numeric_limits<int64_t>::max());

struct SizeCase {
  const char* name;
  int32_t width, height, threads;
  bool fits32, fits64;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class FastBufferSizes32 : public testing::TestWithParam<SizeCase> {};

TEST_P(FastBufferSizes32, RefusedWhereTheyDoNotFit) {
  const SizeCase& c = GetParam();
  FastBufferSizes sizes{};
  EXPECT_EQ(SizeFastBuffers(c.width, c.height, c.width, c.threads, kLimit32, &sizes), c.fits32);
  if (c.fits32) {
    // What is granted holds the frame: no size came out short.
    EXPECT_EQ(sizes.lumaSamples, static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    EXPECT_GE(sizes.rowSamples, static_cast<size_t>(c.width));
    EXPECT_GE(sizes.scratchBytes, sizes.rowSamples * sizeof(int16_t) * c.threads);
    EXPECT_GE(sizes.threadBytes, sizeof(ThreadScratch) * c.threads);
  }
  if constexpr (sizeof(size_t) == 8) {
    EXPECT_EQ(SizeFastBuffers(c.width, c.height, c.width, c.threads, kLimit64, &sizes), c.fits64);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FastBufferSizes32,
    testing::Values(SizeCase{"FullHdOn64Threads", 1920, 1080, 64, true, true},
                    SizeCase{"EightKOn64Threads", 7680, 4320, 64, true, true},
                    SizeCase{"WideRowOnOneThread", 1400000, 1, 1, true, true},
                    // Each of these wraps a 32-bit size_t in the thread scratch.
                    SizeCase{"WideRowOn15Threads", 1400000, 1, 15, false, true},
                    SizeCase{"WideFrameOn15Threads", 2000000, 20, 15, false, true},
                    SizeCase{"NarrowerRowOn64Threads", 326000, 1, 64, false, true},
                    // The luma plane's bytes, and its samples, beyond 32 bits.
                    SizeCase{"PlaneBytesBeyond2GB", 46341, 46341, 1, false, true},
                    SizeCase{"PlaneSamplesBeyond4G", 65536, 65536, 1, false, true},
                    // A row whose scratch length is no int32_t.
                    SizeCase{"WidestRow", std::numeric_limits<int32_t>::max(), 1, 1, false, false}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(FastBufferSizes, NoFrameNoThreadsNoBuffers) {
  FastBufferSizes sizes{};
  for (const auto& [w, h, t] :
       {std::array<int32_t, 3>{0, 10, 1}, std::array<int32_t, 3>{10, 0, 1},
        std::array<int32_t, 3>{-1, 10, 1}, std::array<int32_t, 3>{10, 10, 0}})
    EXPECT_FALSE(SizeFastBuffers(w, h, w, t, kLimit32, &sizes)) << w << "x" << h << " on " << t;
  // Scratch rows shorter than the frame's would be written past.
  EXPECT_FALSE(SizeFastBuffers(100, 10, 99, 1, kLimit32, &sizes));
}

}  // namespace
