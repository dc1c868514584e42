// SPDX-License-Identifier: BSD-2-Clause
// The filter `quorvel_filter`: luma smoothing of the frames asynchronous
// sources (webcams, capture cards, media) hand to OBS, one library context
// per filter instance.
#pragma once

namespace quorvel_obs {

void RegisterFilter();

}  // namespace quorvel_obs
