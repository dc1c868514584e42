// SPDX-License-Identifier: BSD-2-Clause
// What a QuorvelContext holds: one filter instance, the settings its stages
// read, and the images and converter pictures are filtered through.
// Internal to the library (and its tests).
#pragma once

#include <quorvel/quorvel.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/setting_ranges.h"
#include "common/yc_pixel.h"
#include "picture/picture_format.h"
#include "picture/sample_conversion.h"
#include "pipeline/filter_instance.h"

namespace quorvel {

// An image of YC pixels that only grows; its memory is taken without
// throwing, so that a failure is an error code.
class YcImage {
 public:
  YcImage() = default;
  ~YcImage();
  YcImage(const YcImage&) = delete;
  YcImage& operator=(const YcImage&) = delete;

  // False, with the old memory kept, when `pixels` cannot be had.
  bool Reserve(size_t pixels, bool fails);
  YcPixel* data() const { return pixels_; }

 private:
  YcPixel* pixels_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace quorvel

struct QuorvelContext {
  QuorvelSettings settings{};
  quorvel::FilterInstance instance;
  // The values the stages read, as sliders and check boxes; the interlace
  // stage's is set for each picture (auto follows its scan).
  int32_t tracks[quorvel::kTrackCount] = {};
  int32_t checks[quorvel::kCheckCount] = {};

  // The last filtered frame's findings.
  QuorvelFrameStats stats{};
  bool hasStats = false;

  // Images of YC pixels: `edit` for a picture that cannot go through the
  // fast path row by row (a diagnostic view, the reference stages, the fast
  // buffers missing), `scratch` for a frame that needs a second image.
  quorvel::YcImage edit, scratch;
  // The converter for the format of the last picture, made again when the
  // format changes.
  std::unique_ptr<quorvel::SampleConverter> converter;
  quorvel::PictureFormat converterFormat{};

  // Test seam: while set, every allocation of the context and its instance
  // fails.
  bool allocationFailsForTesting = false;
  // Test seam: while set, pictures go through `edit` converted whole.
  bool picturesThroughImageForTesting = false;
};
