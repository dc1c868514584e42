// SPDX-License-Identifier: BSD-2-Clause
// The filter's settings as the host shows them: the display name, the
// information text, and the six sliders and seven check boxes with their
// labels, ranges and defaults. The module's table points at these; the
// library checks its settings against the same ranges.
//
// All texts are code page 932 bytes.
#pragma once

#include <cstdint>

#include "host/filter_table.h"

namespace quorvel {

extern const char kFilterName[];
extern const char kFilterInformation[];
extern const char* const kTrackNames[kTrackCount];
extern const int32_t kTrackDefaults[kTrackCount];
extern const int32_t kTrackMinimums[kTrackCount];
extern const int32_t kTrackMaximums[kTrackCount];
extern const char* const kCheckNames[kCheckCount];
extern const int32_t kCheckDefaults[kCheckCount];

}  // namespace quorvel
