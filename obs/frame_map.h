// SPDX-License-Identifier: BSD-2-Clause
// OBS's frame formats as the library's picture layouts: which formats the
// filter takes, and the picture over a frame's own planes.
#pragma once

#include <media-io/video-io.h>
#include <quorvel/quorvel.h>

namespace quorvel_obs {

struct FrameLayout {
  int layout;     // a QUORVEL_ layout
  int bit_depth;  // 8, 10 or 12
  int planes;     // planes of the frame the picture reads
};

// The layout of `format`, or false for a format the filter leaves alone:
// those with an alpha plane or alpha samples of their own (I40A, I42A, YUVA,
// YA2L, AYUV), packed 24-bit BGR, and none.
bool LayoutOf(video_format format, FrameLayout* layout);

// A picture over the frame's planes, filtered in place. matrix and scan are
// QUORVEL_MATRIX_ and QUORVEL_SCAN_ values. False for a format LayoutOf
// refuses.
bool PictureOf(video_format format, uint8_t* const data[], const uint32_t linesize[], int width,
               int height, bool full_range, int matrix, int scan, QuorvelPicture* picture);

}  // namespace quorvel_obs
