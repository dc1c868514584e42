// SPDX-License-Identifier: BSD-2-Clause
// Raw YC frames: each pixel three little-endian signed 16-bit samples y, cb,
// cr, rows unpadded, frames one after another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devhost/dev_host.h"

namespace devhost {

using namespace quorvel;

// Splits a byte stream into frames of width x height; false when its length
// is not a whole number of frames.
bool DecodeYcFrames(const std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                    std::vector<Image>& frames);
std::vector<uint8_t> EncodeYcFrames(const std::vector<Image>& frames);

}  // namespace devhost
