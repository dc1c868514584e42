#include "cli/frame_filter.h"

namespace quorvel {

bool OutputIsView(const devhost::Settings& s, bool preview) {
  const bool interlaceView = s.checks[kInterlace] == 1 && s.checks[kShowInterlace] == 1 && preview;
  return interlaceView || s.checks[kShowStrength] == 1;
}

FrameFilter::FrameFilter(const devhost::Settings& settings, bool preview, int32_t width,
                         int32_t height)
    : width_(width), height_(height), edit_(nullptr), scratch_(nullptr) {
  host_.SetSettings(settings);
  host_.SetIsSavingAnswer(preview ? 0 : 1);
  host_.Start();
}

void FrameFilter::Configure(const devhost::Settings& settings, bool preview) {
  host_.SetSettings(settings);
  host_.SetIsSavingAnswer(preview ? 0 : 1);
  host_.Update();
}

// The two images are made on first use: a caller that brings its own
// (RunOn) never pays for them.
YcPixel* FrameFilter::input() {
  if (!edit_) {
    imageA_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    imageB_.resize(imageA_.size());
    edit_ = imageA_.data();
    scratch_ = imageB_.data();
  }
  return edit_;
}

const YcPixel* FrameFilter::Run() {
  input();
  return host_.RunFrameInPlace(edit_, scratch_, width_, height_, width_);
}

const YcPixel* FrameFilter::RunOn(YcPixel* edit, YcPixel* scratch) {
  return host_.RunFrameInPlace(edit, scratch, width_, height_, width_);
}

}  // namespace quorvel
