#include "cli/frame_filter.h"

namespace quorvel {

bool OutputIsView(const devhost::Settings& s, bool preview) {
  const bool interlaceView = s.checks[kInterlace] == 1 && s.checks[kShowInterlace] == 1 && preview;
  return interlaceView || s.checks[kShowStrength] == 1;
}

FrameFilter::FrameFilter(const devhost::Settings& settings, bool preview, int32_t width,
                         int32_t height)
    : width_(width),
      height_(height),
      imageA_(static_cast<size_t>(width) * static_cast<size_t>(height)),
      imageB_(imageA_.size()),
      edit_(imageA_.data()),
      scratch_(imageB_.data()) {
  host_.SetSettings(settings);
  host_.SetIsSavingAnswer(preview ? 0 : 1);
  host_.Start();
}

void FrameFilter::Configure(const devhost::Settings& settings, bool preview) {
  host_.SetSettings(settings);
  host_.SetIsSavingAnswer(preview ? 0 : 1);
  host_.Update();
}

const YcPixel* FrameFilter::Run() {
  return host_.RunFrameInPlace(edit_, scratch_, width_, height_, width_);
}

const YcPixel* FrameFilter::RunOn(YcPixel* edit, YcPixel* scratch) {
  return host_.RunFrameInPlace(edit, scratch, width_, height_, width_);
}

}  // namespace quorvel
