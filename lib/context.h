// What a QuorvelContext holds: one filter instance, the filter record its
// stages read the settings from, and the images and converter pictures are
// filtered through. Internal to the library (and its tests).
#pragma once

#include <quorvel/quorvel.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/filter_instance.h"
#include "host/filter_table.h"
#include "picture/picture_format.h"
#include "picture/sample_conversion.h"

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

struct QuorvelContext {
  QuorvelSettings settings{};
  FilterInstance instance;
  // The record the stages read the settings and isSaving through, as a
  // host's filter record.
  FilterTable record{};
  int32_t tracks[kTrackCount] = {};
  int32_t checks[kCheckCount] = {};
  HostFunctions functions{};

  // The last filtered frame's findings.
  QuorvelFrameStats stats{};
  bool hasStats = false;

  YcImage edit, scratch;
  // The converter for the format of the last picture, made again when the
  // format changes.
  std::unique_ptr<quorvel::SampleConverter> converter;
  quorvel::PictureFormat converterFormat{};

  // Test seam: while set, every allocation of the context and its instance
  // fails.
  bool allocationFailsForTesting = false;
};

// Sets the allocation seam of a context (for the tests).
void SetContextAllocationFailsForTesting(QuorvelContext* ctx, bool fails);
// Sets the seam of the context's fast-path buffers alone: while set, their
// growth fails and frames run the reference stages (for the tests).
void SetContextFastBufferAllocationFailsForTesting(QuorvelContext* ctx, bool fails);

// Caps a context's kernels at `level` (never above what the CPU has), from
// its next frame on: the command's --cpu, for comparing the instruction sets.
void ForceContextCpuLevel(QuorvelContext* ctx, CpuLevel level);
