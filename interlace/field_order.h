// SPDX-License-Identifier: BSD-2-Clause
// Reordering a frame into its two fields and back.
#pragma once

#include "common/frame.h"

namespace quorvel {

// The row of the field-separated frame that frame row `row` moves to: even
// rows fill the upper part in order, odd rows the lower part.
int32_t SeparatedRow(int32_t row, int32_t height);

// Afterwards both images hold the field-separated frame.
void SeparateFields(const Frame& frame);

// Takes the result from the scratch image back into the input's row order;
// afterwards both images hold it.
void WeaveFields(const Frame& frame);

}  // namespace quorvel
