// The interlace view: the comb map as luma, tinted red for an interlaced frame.
#pragma once

#include "host/filter_table.h"

void ApplyInterlaceView(const FrameInfo& frame, const YcPixel* combImage, bool interlaced);
