// SPDX-License-Identifier: BSD-2-Clause
#include "devhost/dev_host.h"

#include <algorithm>
#include <cstring>

namespace devhost {

using namespace quorvel;

namespace {

// Runs the filter through its function table. The constructor copies that table into a record and
// points it at this object's settings and callback; Init, Update, Exit and the frame calls then go
// through the record. RunFrame spreads an unpadded image over two strided buffers, passes them to
// RunFrameInPlace and packs the resulting rows again. The sentinel marks all pixels the input does
// not cover, so a changed one shows.
constexpr YcPixel kSentinel = {0x5A5A, -0x2345, 0x3C3C};

}  // namespace

Image::Image(int32_t w, int32_t h, YcPixel fill)
    : width(w), height(h), pixels(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), fill) {}

bool operator==(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

Settings DefaultSettings() {
  const FilterTable* table = GetFilterTable();
  Settings s;
  std::copy(table->trackDefaults, table->trackDefaults + kTrackCount, s.tracks.begin());
  std::copy(table->checkDefaults, table->checkDefaults + kCheckCount, s.checks.begin());
  return s;
}

DevHost::DevHost() : table_(GetFilterTable()), record_(*table_), settings_(DefaultSettings()) {
  functions_.isSaving = &DevHost::IsSaving;
  // The record points into settings_, so values set later reach it without rebinding; a copied
  // host would still point at the original's arrays.
  record_.track = settings_.tracks.data();
  record_.check = settings_.checks.data();
  record_.hostFunctions = &functions_;
}

DevHost::~DevHost() {
  if (initialised_) Exit();
}

void DevHost::SetSettings(const Settings& settings) {
  settings_ = settings;
}

int32_t QV_CDECL DevHost::IsSaving(void* editHandle) {
  // A static callback has no `this`; the handle is the one RunFrameInPlace stored in the frame
  // info.
  DevHost* host = static_cast<DevHost*>(editHandle);
  ++host->isSavingCalls_;
  return host->isSavingAnswer_;
}

void DevHost::Init() {
  record_.init(&record_);
  initialised_ = true;
}

void DevHost::Update() {
  record_.update(&record_, 0);
}

void DevHost::Exit() {
  record_.exit(&record_);
  initialised_ = false;
}

YcPixel* DevHost::RunFrameInPlace(YcPixel* edit, YcPixel* scratch, int32_t width, int32_t height,
                                  int32_t stride) {
  FrameInfo info{};
  info.edit = edit;
  info.scratch = scratch;
  info.width = width;
  info.height = height;
  info.stride = stride;
  info.editHandle = this;
  record_.proc(&record_, &info);
  // The filter may swap the pointers inside info, so the result is read from info.edit, not from
  // the argument. Swapping only one of them does not count as an exchange.
  report_.exchanged = info.edit == scratch && info.scratch == edit;
  return info.edit;
}

Image DevHost::RunFrame(const Image& input, int32_t stride) {
  if (stride <= 0) stride = input.width;
  const size_t count = static_cast<size_t>(stride) * static_cast<size_t>(std::max(input.height, 0));
  // At least one element is kept, so data() points at real storage even for an empty image.
  imageA_.assign(std::max<size_t>(count, 1), kSentinel);
  imageB_.assign(std::max<size_t>(count, 1), kSentinel);
  // Rows of width 0 have no pixel to copy (and an empty image no element to name).
  const int32_t copyRows = input.width > 0 ? input.height : 0;
  for (int32_t r = 0; r < copyRows; ++r) {
    std::memcpy(&imageA_[static_cast<size_t>(r) * stride],
                &input.pixels[static_cast<size_t>(r) * input.width],
                static_cast<size_t>(input.width) * sizeof(YcPixel));
  }
  // The scratch image's content is undefined on entry: give it the sentinel.
  YcPixel* result =
      RunFrameInPlace(imageA_.data(), imageB_.data(), input.width, input.height, stride);

  bool untouched = true;
  for (int32_t r = 0; r < input.height && untouched; ++r) {
    // Both buffers are checked, as either may have been written. With width 4 and stride 6 this
    // covers columns 4 and 5; with stride equal to width there is nothing to check and the report
    // stays true.
    for (int32_t c = input.width; c < stride; ++c) {
      const size_t i = static_cast<size_t>(r) * stride + c;
      if (!(imageA_[i] == kSentinel) || !(imageB_[i] == kSentinel)) {
        untouched = false;
        break;
      }
    }
  }
  report_.beyondWidthUntouched = untouched;

  Image output(input.width, input.height);
  for (int32_t r = 0; r < copyRows; ++r) {
    std::memcpy(&output.pixels[static_cast<size_t>(r) * input.width],
                result + static_cast<size_t>(r) * stride,
                static_cast<size_t>(input.width) * sizeof(YcPixel));
  }
  return output;
}

}  // namespace devhost
