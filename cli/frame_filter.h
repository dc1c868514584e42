// SPDX-License-Identifier: BSD-2-Clause
// The filter as the command drives it: one libquorvel context for a stream,
// through the public API alone. Y4M frames go through quorvel_filter, which
// converts them on the context's own threads, each with the scan its I tag
// gives; raw YC frames hold the filter's samples and are filtered in place.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/interlace_tag.h"
#include "cli/stream_error.h"
#include "cli/stream_format.h"

namespace quorvel {

// A frame the library refused or could not filter, or a context it could
// not open. Reported as a fault at that frame of the input ("frame 3: the
// filter failed: out of memory"), so that the frames before it still go out.
class FilterError : public InputError {
 public:
  // `code` is the library's return code; `frame` -1 when no frame was at
  // stake. `what` says what failed.
  FilterError(int code, int64_t frame, const char* what = "the filter failed")
      : InputError(std::string(what) + ": " + quorvel_error_string(code), frame) {}
};

// A Y4M frame's bytes as a picture: luma, Cb and Cr planes one after the
// other, unpadded, in the stream's layout, bit depth and range. The library
// only reads a picture it is given as input, though the type says void*.
QuorvelPicture FramePicture(const StreamFormat& format, const uint8_t* bytes);
QuorvelPicture MutableFramePicture(const StreamFormat& format, uint8_t* bytes);

class FrameFilter {
 public:
  // Opens the stream's context. Throws std::bad_alloc, or FilterError for
  // settings the library refuses.
  FrameFilter(const StreamFormat& format, const QuorvelSettings& settings);
  ~FrameFilter();
  FrameFilter(const FrameFilter&) = delete;
  FrameFilter& operator=(const FrameFilter&) = delete;

  const StreamFormat& format() const { return format_; }
  QuorvelContext* context() const { return context_; }

  // Changes the settings between frames, as moving a slider does. Throws
  // FilterError for settings the library refuses.
  void SetSettings(const QuorvelSettings& settings);

  // The scan of a Y4M frame with these FRAME parameters, as its stream's I
  // tag says (QUORVEL_SCAN_UNKNOWN for raw YC); what interlace auto goes by.
  int FrameScan(std::string_view frameParameters) const;

  // Filters frame `index` of the stream: a Y4M frame from `source` into
  // `output` (both frameBytes() long, apart), a raw YC frame in place in
  // `source` (`output` unused). Throws FilterError.
  void Filter(int64_t index, uint8_t* source, uint8_t* output,
              std::string_view frameParameters = {});

  // Filters the filter's own samples in place: width x height pixels,
  // unpadded, three samples each. Throws FilterError naming frame `index`.
  void FilterYc(int64_t index, int16_t* yc);

  // How many frames the stream marks progressive were judged interlaced and
  // smoothed field by field (with the interlace stage on, not auto).
  int64_t progressiveSmoothedAsFields() const { return progressiveSmoothedAsFields_; }

 private:
  StreamFormat format_;
  QuorvelContext* context_ = nullptr;
  int interlace_ = QUORVEL_INTERLACE_ON;
  int64_t progressiveSmoothedAsFields_ = 0;
};

}  // namespace quorvel
