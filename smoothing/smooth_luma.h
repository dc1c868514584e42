// The smoothing pass: writes the filtered frame into the scratch image.
#pragma once

#include "host/filter_table.h"

void SmoothLuma(const FrameInfo& frame, bool blurMode2, bool blur5x5, float blurCoefficient);
