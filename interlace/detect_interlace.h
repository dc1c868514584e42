// The interlace decision for one frame.
#pragma once

#include "host/filter_table.h"
#include "host/work_buffers.h"

struct InterlaceDecision {
  bool interlaced = false;
  bool viewRequested = false;
  int32_t combs = 0;           // the frame's count
  int32_t evenFieldCombs = 0;  // the two-pass count, 0 when it did not run
};

// Asks the host once whether it is saving, counts the frame's combs (writing
// the comb map only when the interlace view is wanted) and, for a frame over
// the count limit, may withdraw the judgement after the two-pass check on the
// even-field image, which it builds in the scratch image.
InterlaceDecision DetectInterlace(const FilterTable* fp, const FrameInfo& frame,
                                  const WorkBuffers& buffers, int32_t combLevel);

// Builds the even-field image: even rows copied, each odd row the average of
// its two neighbours (the row above alone at the bottom).
void BuildEvenFieldImage(const FrameInfo& frame, const YcPixel* source, YcPixel* target);
