// SPDX-License-Identifier: BSD-2-Clause
// The demo clip's frames as the filter's own pixels, for the tests and the
// benchmarks that drive the filter through the development host.
#pragma once

#include <cstdint>

#include "cli/demo_clip.h"
#include "devhost/dev_host.h"

namespace quorvel {

// Frame `index` of the clip, converted like an 8-bit limited-range Y4M frame,
// chroma replicated.
devhost::Image GenerateDemoFrame(int32_t index, int32_t width, int32_t height);

}  // namespace quorvel
