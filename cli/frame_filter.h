// The filter as the command drives it: through the module's table and the
// development host, one frame at a time, the way the editor does.
#pragma once

#include <cstdint>
#include <vector>

#include "devhost/dev_host.h"

namespace quorvel {

// True when, with these settings, every frame comes out as one of the two
// diagnostic views rather than as a picture.
bool OutputIsView(const devhost::Settings& settings, bool preview);

class FrameFilter {
 public:
  // `preview`: isSaving answers 0, as while the editor previews; else 1.
  FrameFilter(const devhost::Settings& settings, bool preview, int32_t width, int32_t height);

  // Changes the settings between frames, as moving a slider does.
  void Configure(const devhost::Settings& settings, bool preview);

  // Where the next input frame goes: `width` x `height` pixels, unpadded.
  YcPixel* input();

  // Filters the frame in input(); returns the result, valid until the next
  // call (it lies in one of the two images).
  const YcPixel* Run();

  // Filters the frame in `edit`, with `scratch` as the scratch image (both
  // width x height pixels); returns the one that holds the result.
  const YcPixel* RunOn(YcPixel* edit, YcPixel* scratch);

 private:
  devhost::DevHost host_;
  int32_t width_, height_;
  std::vector<YcPixel> imageA_, imageB_;
  YcPixel* edit_;
  YcPixel* scratch_;
};

}  // namespace quorvel
