// SPDX-License-Identifier: BSD-2-Clause
// One frame as the stages see it: the picture and an image of the same
// geometry for scratch use. Pixel (row r, column c) of either lies at
// r * stride + c; only the width x height visible pixels are read or
// written. The frame callback leaves its result in one of the two and
// exchanges the pointers so that `edit` names it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/yc_pixel.h"

namespace quorvel {

struct Frame {
  YcPixel* edit = nullptr;
  YcPixel* scratch = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // pixels per image row
};

}  // namespace quorvel
