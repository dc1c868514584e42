// The strength view: the strength map as a grey image.
#pragma once

#include "host/filter_table.h"

void ApplyStrengthView(const FrameInfo& frame);
