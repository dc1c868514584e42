// SPDX-License-Identifier: BSD-2-Clause
// The strength view: the strength map as a grey image.
#pragma once

#include "common/frame.h"

namespace quorvel {

void ApplyStrengthView(const Frame& frame);

}  // namespace quorvel
