// SPDX-License-Identifier: BSD-2-Clause
#include "cli/frame_filter.h"

#include <bit>
#include <new>

namespace quorvel {

// A raw YC stream's little-endian samples are the filter's as they lie in
// memory.
static_assert(std::endian::native == std::endian::little, "raw YC samples are little-endian");

namespace {

// The order of the tests matters: chroma shifts count only once mono is ruled out, and the
// vertical shift is looked at only when the horizontal one is neither 2 nor 0. Shifts of 1 and 1
// give 4:2:0, 1 and 0 give 4:2:2.
int LayoutOf(const StreamFormat& f) {
  if (!f.hasChroma) return QUORVEL_MONO;
  if (f.chromaShiftX == 2) return QUORVEL_411;
  if (f.chromaShiftX == 0) return QUORVEL_444;
  return f.chromaShiftY == 1 ? QUORVEL_420 : QUORVEL_422;
}

}  // namespace

QuorvelPicture MutableFramePicture(const StreamFormat& f, uint8_t* bytes) {
  // Zeroing first leaves the chroma pointers null and their strides 0 for a mono frame.
  QuorvelPicture p{};
  p.width = f.width;
  p.height = f.height;
  p.bit_depth = f.bitDepth;
  p.layout = LayoutOf(f);
  p.full_range = f.fullRange ? 1 : 0;
  p.data[0] = bytes;
  // Strides are in bytes: 640 two-byte samples make 1280 for luma, and 640 for each chroma plane
  // at 4:2:0.
  p.stride[0] = static_cast<ptrdiff_t>(f.width) * f.bytesPerSample();
  if (f.hasChroma) {
    p.data[1] = bytes + f.lumaBytes();
    p.data[2] = bytes + f.lumaBytes() + f.chromaPlaneBytes();
    p.stride[1] = p.stride[2] = static_cast<ptrdiff_t>(f.chromaWidth()) * f.bytesPerSample();
  }
  return p;
}

QuorvelPicture FramePicture(const StreamFormat& f, const uint8_t* bytes) {
  return MutableFramePicture(f, const_cast<uint8_t*>(bytes));
}

FrameFilter::FrameFilter(const StreamFormat& format, const QuorvelSettings& settings)
    : format_(format), interlace_(settings.interlace) {
  const int status = quorvel_open(&context_, &settings);
  // Kept apart from FilterError because FilterStream catches bad_alloc and carries on with the
  // contexts it already has, while a FilterError ends the stream.
  if (status == QUORVEL_ENOMEM) throw std::bad_alloc();
  if (status != QUORVEL_OK) throw FilterError(status, -1, "the filter could not start");
}

FrameFilter::~FrameFilter() {
  quorvel_close(&context_);
}

void FrameFilter::SetSettings(const QuorvelSettings& settings) {
  const int status = quorvel_set_settings(context_, &settings);
  if (status != QUORVEL_OK) throw FilterError(status, -1, "the filter refused its settings");
  // Updated only once the library has accepted the settings, so a refusal leaves the value that
  // Filter's count relies on unchanged.
  interlace_ = settings.interlace;
}

int FrameFilter::FrameScan(std::string_view frameParameters) const {
  if (format_.kind != StreamKind::kY4m) return QUORVEL_SCAN_UNKNOWN;
  return PictureScan(format_.header, frameParameters);
}

void FrameFilter::Filter(int64_t index, uint8_t* source, uint8_t* output,
                         std::string_view frameParameters) {
  // Raw YC leaves early, so it takes no scan and never reaches the count of progressive frames
  // below.
  if (format_.kind == StreamKind::kYc) return FilterYc(index, reinterpret_cast<int16_t*>(source));
  QuorvelPicture in = FramePicture(format_, source);
  in.scan = FrameScan(frameParameters);
  QuorvelPicture out = MutableFramePicture(format_, output);
  // The output picture carries the same scan as the input, so both describe the same kind of
  // frame.
  out.scan = in.scan;
  const int status = quorvel_filter(context_, &in, &out);
  if (status != QUORVEL_OK) throw FilterError(status, index);
  // A frame the stream calls progressive that the interlace stage, trusting
  // only its combs, smoothed field by field.
  QuorvelFrameStats stats;
  // `stats` starts uninitialised, so `fields` is tested last, after the call that fills it has
  // succeeded. The statistics are asked for only when the frame could count, and a failure to get
  // them leaves the frame uncounted rather than failing it.
  if (in.scan == QUORVEL_SCAN_PROGRESSIVE && interlace_ == QUORVEL_INTERLACE_ON &&
      quorvel_frame_stats(context_, &stats) == QUORVEL_OK && stats.fields)
    ++progressiveSmoothedAsFields_;
}

void FrameFilter::FilterYc(int64_t index, int16_t* yc) {
  // The width is passed a second time as the distance between rows, since the rows are unpadded.
  const int status = quorvel_filter_yc(context_, yc, format_.width, format_.height, format_.width);
  if (status != QUORVEL_OK) throw FilterError(status, index);
}

}  // namespace quorvel
