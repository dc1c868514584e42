// SPDX-License-Identifier: BSD-2-Clause
// MLT's images mapped onto the library's pictures.
#ifndef QUORVEL_MLT_IMAGE_MAP_H
#define QUORVEL_MLT_IMAGE_MAP_H

#include <framework/mlt_types.h>
#include <quorvel/quorvel.h>

#include <cstdint>
#include <vector>

namespace quorvel_mlt {

// The format to ask the frame for when the next service asks for `format`:
// mlt_image_none, which MLT answers with the producer's own image, so that
// the filter sees the samples the source holds and MLT converts after it
// to what the next service asked for; but 16-bit 4:2:2 when that is what
// was asked for, since MLT 7.12 hands a 10-bit source as 8-bit 4:2:2 when
// asked for its own format and as 16-bit only when asked for that.
mlt_image_format FormatToRequest(mlt_image_format format);

// Whether FilterImage takes images of `format`: MLT's 8-bit planar 4:2:0,
// its packed 4:2:2 (unpacked around the filter, so that its chroma is not
// resampled), its 16-bit planar 4:2:2, its RGBA and its RGB.
bool Takes(mlt_image_format format);

// The format to convert an image the filter does not take into (a GPU
// texture, say): the one asked for when the filter takes it, else MLT's
// packed 4:2:2, its usual format.
mlt_image_format FormatToConvertTo(mlt_image_format asked);

// What the frame says of its image beyond the format: full_range 0 or 1,
// scan a QUORVEL_SCAN_ value, matrix a QUORVEL_MATRIX_ value (read for RGB
// images only).
struct ImageFacts {
  int full_range = 0;
  int scan = QUORVEL_SCAN_UNKNOWN;
  int matrix = QUORVEL_MATRIX_BT709;
};

// Filters an MLT image of a format Takes() accepts, in place: RGBA as the
// library's QUORVEL_RGBA, RGB through RGBA rows of its own (alpha opaque,
// dropped again), so that a pixel the filter leaves alone keeps its bytes.
// `scratch` holds the unpacked planes or rows between calls. Returns the
// library's code; QUORVEL_EINVAL, the image untouched, for a format or
// size the library cannot take as MLT lays it out (odd widths or heights
// for subsampled chroma).
int FilterImage(QuorvelContext* context, uint8_t* image, mlt_image_format format, int width,
                int height, const ImageFacts& facts, std::vector<uint8_t>* scratch);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_IMAGE_MAP_H
