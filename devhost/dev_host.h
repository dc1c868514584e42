// SPDX-License-Identifier: BSD-2-Clause
// The development host: drives the filter through the table GetFilterTable
// returns, the way the editor does, for the tests, the command and the
// benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/filter_table.h"

namespace devhost {

using namespace quorvel;

// An unpadded row-major image of YC pixels.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<YcPixel> pixels;

  Image() = default;
  Image(int32_t w, int32_t h, YcPixel fill = {0, 0, 0});
  YcPixel& at(int32_t row, int32_t column) {
    return pixels[static_cast<size_t>(row) * width + column];
  }
  const YcPixel& at(int32_t row, int32_t column) const {
    return pixels[static_cast<size_t>(row) * width + column];
  }
};

bool operator==(const Image& a, const Image& b);

struct Settings {
  std::array<int32_t, kTrackCount> tracks{};
  std::array<int32_t, kCheckCount> checks{};
};

// The defaults as the module's table gives them.
Settings DefaultSettings();

// What the host saw of the last frame.
struct FrameReport {
  bool exchanged = false;             // edit and scratch named each other's image afterwards
  bool beyondWidthUntouched = false;  // no sample past `width` changed in either image
};

class DevHost {
 public:
  // Takes the module's table and builds a filter record from it with the
  // default settings; calls nothing yet.
  DevHost();
  ~DevHost();
  DevHost(const DevHost&) = delete;
  DevHost& operator=(const DevHost&) = delete;

  const FilterTable& table() const { return *table_; }
  FilterTable& record() { return record_; }

  void SetSettings(const Settings& settings);
  const Settings& settings() const { return settings_; }
  void SetTrack(int index, int32_t value) { settings_.tracks[index] = value; }
  void SetCheck(int index, int32_t value) { settings_.checks[index] = value; }

  // What isSaving answers, and how often the filter asked.
  void SetIsSavingAnswer(int32_t answer) { isSavingAnswer_ = answer; }
  int isSavingCalls() const { return isSavingCalls_; }
  // With `absent`, the host's function table holds a null pointer for isSaving.
  void SetIsSavingAbsent(bool absent) {
    functions_.isSaving = absent ? nullptr : &DevHost::IsSaving;
  }

  void Init();    // FilterInit
  void Update();  // FilterUpdate with the current settings
  void Exit();    // FilterExit; also run by the destructor after Init
  void Start() {
    Init();
    Update();
  }

  // Runs one frame laid out with `stride` pixels per row (0: the width), the
  // pixels beyond the width filled with a sentinel, and returns the image
  // that `edit` names afterwards.
  Image RunFrame(const Image& input, int32_t stride = 0);
  const FrameReport& lastReport() const { return report_; }

  // Runs one frame on images the caller laid out; returns the image `edit`
  // names afterwards (one of the two).
  YcPixel* RunFrameInPlace(YcPixel* edit, YcPixel* scratch, int32_t width, int32_t height,
                           int32_t stride);

 private:
  static int32_t QV_CDECL IsSaving(void* editHandle);

  FilterTable* table_;
  FilterTable record_;
  Settings settings_;
  HostFunctions functions_{};
  int32_t isSavingAnswer_ = 0;
  int isSavingCalls_ = 0;
  bool initialised_ = false;
  std::vector<YcPixel> imageA_, imageB_;
  FrameReport report_;
};

}  // namespace devhost
