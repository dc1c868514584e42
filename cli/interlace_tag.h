// SPDX-License-Identifier: BSD-2-Clause
// --interlace=auto: whether the interlace stage runs on a frame, from what the
// Y4M stream says of its scan (the header's I tag, each FRAME's I parameter).
#pragma once

#include <string_view>

namespace quorvel {

// What the header's I tag says of the stream's frames.
enum class StreamScan {
  kProgressive,  // Ip: the interlace stage off
  kInterlaced,   // It, Ib, I? or no I tag: on, as with --interlace=1
  kPerFrame,     // Im: each FRAME's I parameter decides
};

// From a header line, "YUV4MPEG2 W720 H480 ... It"; a stream that does not
// say (no I tag, I?, a value of its own) counts as interlaced.
StreamScan HeaderScan(std::string_view header);

// True when the interlace stage runs on a frame of a mixed (Im) stream with
// these FRAME parameters (what follows "FRAME"). The I parameter is Ixyz: x
// the presentation (t, T, b, B: fields; 1, 2, 3: a progressive frame shown
// once or more), y the temporal sampling (p or i); y decides, else x. A frame
// that does not say is treated as interlaced.
bool FrameInterlaced(std::string_view parameters);

// The interlace stage for a frame under --interlace=auto.
bool InterlaceStageOn(StreamScan scan, std::string_view frameParameters);

// A frame's scan as its picture tells the library (a QUORVEL_SCAN_ value),
// from its stream's header line and its FRAME parameters: Ip progressive,
// It and Ib interlaced, Im as the frame's I parameter says; a stream that
// does not say (I?, no I tag, a value of its own) unknown.
int PictureScan(std::string_view header, std::string_view frameParameters);

}  // namespace quorvel
