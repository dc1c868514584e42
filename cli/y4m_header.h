// SPDX-License-Identifier: BSD-2-Clause
// The YUV4MPEG2 stream header: geometry, colour space, bit depth and range.
#pragma once

#include <string_view>

#include "cli/stream_format.h"

namespace quorvel {

// Lines of the stream (header and FRAME lines) may be at most this long.
constexpr size_t kMaxY4mLine = 1024;

// Parses a header line (without its '\n'); throws InputError on a malformed
// or unsupported header. Every tag is kept verbatim in `header`.
StreamFormat ParseY4mHeader(std::string_view line);

// The frame byte count of `width` x `height` samples in the given layout,
// or false when it overflows 64 bits.
bool CheckedFrameBytes(uint64_t width, uint64_t height, int shiftX, int shiftY, bool hasChroma,
                       int bytesPerSample, uint64_t& bytes);

}  // namespace quorvel
