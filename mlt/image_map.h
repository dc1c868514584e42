// MLT's images mapped onto the library's pictures.
#ifndef QUORVEL_MLT_IMAGE_MAP_H
#define QUORVEL_MLT_IMAGE_MAP_H

#include <framework/mlt_types.h>
#include <quorvel/quorvel.h>

#include <cstdint>
#include <vector>

namespace quorvel_mlt {

// The format to ask the frame for when the next service asks for `format`:
// the planar formats the library takes as they are, MLT's packed 4:2:2 as
// it is (unpacked around the filter, so that its chroma is not resampled),
// anything else as 8-bit 4:2:0.
mlt_image_format FormatToRequest(mlt_image_format format);

// What the frame says of its image beyond the format: full_range 0 or 1,
// scan a QUORVEL_SCAN_ value.
struct ImageFacts {
  int full_range = 0;
  int scan = QUORVEL_SCAN_UNKNOWN;
};

// Filters an MLT image of a format FormatToRequest() gives, in place.
// `scratch` holds the unpacked planes of a packed image between calls.
// Returns the library's code; QUORVEL_EINVAL, the image untouched, for a
// format or size the library cannot take as MLT lays it out (odd widths or
// heights for subsampled chroma).
int FilterImage(QuorvelContext* context, uint8_t* image, mlt_image_format format, int width,
                int height, const ImageFacts& facts, std::vector<uint8_t>* scratch);

}  // namespace quorvel_mlt

#endif  // QUORVEL_MLT_IMAGE_MAP_H
