// The filter's own samples of a frame, for the preview picture, which is
// drawn from them (the filter's luma has more steps than an 8-bit sample).
#pragma once

#include <cstdint>

#include "cli/stream_format.h"

namespace quorvel {

// Frame `frame` of a stream of `format` as the filter sees it: width x
// height pixels, unpadded, three samples each (y, cb, cr).
void FrameSamples(const StreamFormat& format, const SourceFrame& frame, int16_t* yc);

}  // namespace quorvel
