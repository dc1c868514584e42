// The command's frames to the filter's pixels and back. A Y4M frame is a
// picture whose planes lie one after the other, unpadded, and goes through
// the library's picture conversions; a raw YC frame is the filter's pixels
// already, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/stream_format.h"
#include "picture/sample_conversion.h"

namespace quorvel {

// A Y4M format's picture geometry and sample layout.
PictureFormat PictureFormatOf(const StreamFormat& format);

// The planes of a Y4M frame's bytes, frameBytes() long.
PicturePlanes FramePlanes(const StreamFormat& format, const uint8_t* bytes);
MutablePicturePlanes MutableFramePlanes(const StreamFormat& format, uint8_t* bytes);

class FrameConverter {
 public:
  explicit FrameConverter(const StreamFormat& format);

  const StreamFormat& format() const { return format_; }

  // As SampleConverter's, over the frame's bytes; FromYc sizes `out` for
  // the frame, FromYcRows needs it frameBytes() long already.
  void ToYc(const SourceFrame& source, YcPixel* pixels) const;
  void FromYc(const SourceFrame& source, const YcPixel* result, bool view,
              std::vector<uint8_t>& out) const;
  int32_t bandRowStep() const;
  void ToYcRows(const SourceFrame& source, YcPixel* pixels, int32_t first, int32_t end) const;
  void FromYcRows(const SourceFrame& source, const YcPixel* result, bool view, uint8_t* out,
                  int32_t first, int32_t end) const;

 private:
  StreamFormat format_;
  std::optional<SampleConverter> samples_;  // Y4M only
};

}  // namespace quorvel
