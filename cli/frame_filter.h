// The filter as the command drives it: one libquorvel context for a stream,
// through the public API alone (and ForceContextCpuLevel for --cpu). Y4M
// frames go through quorvel_filter, which converts them on the context's own
// threads; raw YC frames hold the filter's samples and are filtered in place.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/interlace_tag.h"
#include "cli/stream_error.h"
#include "cli/stream_format.h"
#include "common/cpu_features.h"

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

// True when, with these settings, every frame comes out as one of the two
// diagnostic views rather than as a picture.
bool OutputIsView(const QuorvelSettings& settings);

class FrameFilter {
 public:
  // Opens the stream's context, its kernels capped at `cpu` when given.
  // Throws std::bad_alloc, or FilterError for settings the library refuses.
  FrameFilter(const StreamFormat& format, const QuorvelSettings& settings,
              std::optional<CpuLevel> cpu = std::nullopt);
  ~FrameFilter();
  FrameFilter(const FrameFilter&) = delete;
  FrameFilter& operator=(const FrameFilter&) = delete;

  const StreamFormat& format() const { return format_; }
  QuorvelContext* context() const { return context_; }

  // Changes the settings between frames, as moving a slider does. Throws
  // FilterError for settings the library refuses.
  void SetSettings(const QuorvelSettings& settings);

  // --interlace=auto: from now on the Y4M stream's I tag (and, in a mixed
  // stream, each frame's) switches the interlace stage of the settings on
  // or off frame by frame. Raw YC says nothing: the stage stays as set.
  void FollowStreamScan();

  // Whether the interlace stage runs on a frame with these FRAME parameters.
  bool InterlaceStageOn(std::string_view frameParameters) const;

  // Filters frame `index` of the stream: a Y4M frame from `source` into
  // `output` (both frameBytes() long, apart), a raw YC frame in place in
  // `source` (`output` unused). Throws FilterError.
  void Filter(int64_t index, uint8_t* source, uint8_t* output,
              std::string_view frameParameters = {});

  // Filters the filter's own samples in place: width x height pixels,
  // unpadded, three samples each. Throws FilterError naming frame `index`.
  void FilterYc(int64_t index, int16_t* yc);

 private:
  // Under FollowStreamScan, switches the context's interlace stage for the
  // next frame, when it differs from the last.
  void ApplyFrameScan(std::string_view frameParameters);

  StreamFormat format_;
  QuorvelContext* context_ = nullptr;
  QuorvelSettings settings_{};
  bool followScan_ = false;
  StreamScan scan_ = StreamScan::kInterlaced;
};

}  // namespace quorvel
