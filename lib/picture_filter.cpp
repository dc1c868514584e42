// SPDX-License-Identifier: BSD-2-Clause
// Filtering a frame: the filter's own YC samples, or a picture read and
// written row by row by the fast path (through an image of YC samples for
// the diagnostic views and the reference stages).
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/context.h"
#include "lib/testing.h"
#include "pipeline/fast_path.h"

using namespace quorvel;

namespace {

constexpr int kMaxSide = 32768;
// A picture this large is converted in bands across the context's threads,
// the same size from which the filter splits its own stages.
constexpr int64_t kPixelsWorthSplitting = 32 * 1024;

bool SideValid(int side) {
  return side >= 1 && side <= kMaxSide;
}

// Whether the interlace stage runs on a picture of this scan.
bool InterlaceStageOn(const QuorvelSettings& s, int scan) {
  if (s.interlace == QUORVEL_INTERLACE_AUTO) return scan != QUORVEL_SCAN_PROGRESSIVE;
  return s.interlace == QUORVEL_INTERLACE_ON;
}

bool InterlaceViewShown(const QuorvelSettings& s, int scan) {
  return InterlaceStageOn(s, scan) && s.show_interlace == 1 && s.preview == 1;
}

// The settings view the stages read, over the context's values.
SettingsView ViewOf(QuorvelContext& ctx) {
  SettingsView settings;
  settings.track = ctx.tracks;
  settings.check = ctx.checks;
  settings.owner = &ctx;
  settings.isSaving = [](const void* owner) {
    return static_cast<const QuorvelContext*>(owner)->settings.preview != 1;
  };
  return settings;
}

// Runs one frame of the instance on `edit` (stride pixels a row); the result
// is where *result points afterwards. The fast path filters in place; the
// context's scratch image is made only for a frame that needs it (the
// interlace view, the reference stages), so most frames hold one image less.
int RunStages(QuorvelContext& ctx, YcPixel* edit, int width, int height, int32_t stride, int scan,
              YcPixel** result) {
  Frame frame;
  frame.edit = edit;
  frame.width = width;
  frame.height = height;
  frame.stride = stride;
  const SettingsView settings = ViewOf(ctx);
  *result = edit;
  const bool fails = ctx.allocationFailsForTesting;
  ctx.instance.buffers.allocationFailsForTesting = fails;
  if (!InterlaceViewShown(ctx.settings, scan)) {
    const FrameOutcome outcome = FilterFrameInPlace(ctx.instance, settings, &frame);
    if (outcome == FrameOutcome::kFiltered) return QUORVEL_OK;
    if (outcome == FrameOutcome::kPassedThrough) return QUORVEL_ENOMEM;
  }
  if (!ctx.scratch.Reserve(static_cast<size_t>(stride) * static_cast<size_t>(height), fails))
    return QUORVEL_ENOMEM;
  frame.scratch = ctx.scratch.data();
  const FrameOutcome outcome = FilterFrame(ctx.instance, settings, &frame);
  *result = frame.edit;
  return outcome == FrameOutcome::kFiltered ? QUORVEL_OK : QUORVEL_ENOMEM;
}

// Keeps what a filtered frame's interlace stage found.
void KeepStats(QuorvelContext& ctx) {
  const FrameReport& r = ctx.instance.report;
  ctx.stats = QuorvelFrameStats{r.combs, r.evenFieldCombs, r.interlaced ? 1 : 0, r.fields ? 1 : 0};
  ctx.hasStats = true;
}

// The same with the interlace stage set for the picture's scan; keeps what
// the frame's interlace stage found.
int RunFrame(QuorvelContext& ctx, YcPixel* edit, int width, int height, int32_t stride, int scan,
             YcPixel** result) {
  ctx.checks[kInterlace] = InterlaceStageOn(ctx.settings, scan) ? 1 : 0;
  const int status = RunStages(ctx, edit, width, height, stride, scan, result);
  if (status == QUORVEL_OK) KeepStats(ctx);
  return status;
}

// The diagnostic views replace the picture; their samples are all the
// filter's.
bool OutputIsView(const QuorvelSettings& s, int scan) {
  return InterlaceViewShown(s, scan) || s.show_strength == 1;
}

// A layout's packing and chroma subsampling, and the bit depths it comes
// in; false for an unknown layout.
bool LayoutShifts(int layout, int bitDepth, PictureFormat* f) {
  f->hasChroma = true;
  f->packing = Packing::kPlanar;
  switch (layout) {
    case QUORVEL_420:
      f->chromaShiftX = 1, f->chromaShiftY = 1;
      return true;
    case QUORVEL_422:
      f->chromaShiftX = 1, f->chromaShiftY = 0;
      return true;
    case QUORVEL_444:
      f->chromaShiftX = 0, f->chromaShiftY = 0;
      return true;
    case QUORVEL_411:
      f->chromaShiftX = 2, f->chromaShiftY = 0;
      return true;
    case QUORVEL_MONO:
      f->hasChroma = false, f->chromaShiftX = 0, f->chromaShiftY = 0;
      return true;
    case QUORVEL_NV12:
    case QUORVEL_NV21:
      // Bytes, or the high-bit words of P010, P012 and P016; no host hands
      // over 9 bits in the high bits of a word.
      if (bitDepth == 9) return false;
      f->packing = layout == QUORVEL_NV12 ? Packing::kNv12 : Packing::kNv21;
      f->chromaShiftX = 1, f->chromaShiftY = 1;
      return true;
    case QUORVEL_YUYV:
    case QUORVEL_UYVY:
    case QUORVEL_YVYU:
      if (bitDepth != 8) return false;
      f->packing = layout == QUORVEL_YUYV   ? Packing::kYuyv
                   : layout == QUORVEL_UYVY ? Packing::kUyvy
                                            : Packing::kYvyu;
      f->chromaShiftX = 1, f->chromaShiftY = 0;
      return true;
    case QUORVEL_RGBA:
    case QUORVEL_BGRA:
      if (bitDepth != 8) return false;
      f->packing = layout == QUORVEL_RGBA ? Packing::kRgba : Packing::kBgra;
      f->chromaShiftX = 0, f->chromaShiftY = 0;
      return true;
    default:
      return false;
  }
}

// The format of a picture; false for anything the filter does not take.
bool FormatOf(const QuorvelPicture& p, PictureFormat* f) {
  if (!SideValid(p.width) || !SideValid(p.height)) return false;
  if (p.scan < QUORVEL_SCAN_UNKNOWN || p.scan > QUORVEL_SCAN_INTERLACED) return false;
  if (p.matrix != QUORVEL_MATRIX_BT709 && p.matrix != QUORVEL_MATRIX_BT601) return false;
  for (int r : p.reserved)
    if (r != 0) return false;
  if (p.bit_depth < 8 || p.bit_depth > 16) return false;
  if (p.full_range != 0 && p.full_range != 1) return false;
  f->width = p.width;
  f->height = p.height;
  f->bitDepth = p.bit_depth;
  f->fullRange = p.full_range == 1;
  if (!LayoutShifts(p.layout, p.bit_depth, f)) return false;
  // Only RGB reads the matrix; for the others it is no part of the format.
  f->bt601 = f->rgb() && p.matrix == QUORVEL_MATRIX_BT601;
  // Every plane the layout has must be there, its rows no shorter than its
  // samples.
  for (int i = 0; i < f->planeCount(); ++i) {
    if (!p.data[i] || p.stride[i] < 0 || static_cast<size_t>(p.stride[i]) < f->planeRowBytes(i))
      return false;
  }
  return true;
}

bool SameFormat(const PictureFormat& a, const PictureFormat& b) {
  return a.width == b.width && a.height == b.height && a.bitDepth == b.bitDepth &&
         a.fullRange == b.fullRange && a.hasChroma == b.hasChroma &&
         a.chromaShiftX == b.chromaShiftX && a.chromaShiftY == b.chromaShiftY &&
         a.packing == b.packing && a.bt601 == b.bt601;
}

PicturePlanes PlanesOf(const QuorvelPicture& p) {
  PicturePlanes planes{};
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = static_cast<const uint8_t*>(p.data[i]);
    planes.stride[i] = p.stride[i];
  }
  return planes;
}

MutablePicturePlanes MutablePlanesOf(const QuorvelPicture& p) {
  MutablePicturePlanes planes{};
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = static_cast<uint8_t*>(p.data[i]);
    planes.stride[i] = p.stride[i];
  }
  return planes;
}

// The converter for `format`, kept while pictures keep it.
int FitConverter(QuorvelContext& ctx, const PictureFormat& format) {
  if (ctx.converter && SameFormat(ctx.converterFormat, format)) return QUORVEL_OK;
  if (ctx.allocationFailsForTesting) return QUORVEL_ENOMEM;
  try {
    ctx.converter = std::make_unique<SampleConverter>(format);
  } catch (const std::bad_alloc&) {
    ctx.converter.reset();
    return QUORVEL_ENOMEM;
  }
  ctx.converterFormat = format;
  return QUORVEL_OK;
}

// A picture's rows as the fast path reads and writes them.
struct PictureRowsOf {
  const SampleConverter* converter;
  PicturePlanes in;
  MutablePicturePlanes out;
};

void PictureLuma(const void* context, int32_t r, int16_t* luma) {
  const PictureRowsOf& p = *static_cast<const PictureRowsOf*>(context);
  p.converter->LumaRow(p.in, r, luma);
}

void PictureChroma(const void* context, int32_t r, int16_t* cb, int16_t* cr) {
  const PictureRowsOf& p = *static_cast<const PictureRowsOf*>(context);
  p.converter->ChromaRow(p.in, r, cb, cr);
}

void PictureStore(const void* context, int32_t r, const int16_t* luma, const int16_t* raw) {
  const PictureRowsOf& p = *static_cast<const PictureRowsOf*>(context);
  p.converter->StoreRow(p.in, luma, raw, p.out, r);
}

// A picture straight through the fast path, with no image of YC pixels:
// QUORVEL_OK, QUORVEL_ENOMEM (passed through, `out` untouched), or -1 with
// nothing touched when the frame must go through the image (a view, the
// reference stages, the fast buffers missing).
constexpr int kNeedsImage = -1;

int FilterPictureRows(QuorvelContext& ctx, const SampleConverter& converter,
                      const QuorvelPicture& in, const QuorvelPicture& out) {
  if (ctx.picturesThroughImageForTesting || OutputIsView(ctx.settings, in.scan)) return kNeedsImage;
  ctx.checks[kInterlace] = InterlaceStageOn(ctx.settings, in.scan) ? 1 : 0;
  ctx.instance.buffers.allocationFailsForTesting = ctx.allocationFailsForTesting;
  const PictureRowsOf rows{&converter, PlanesOf(in), MutablePlanesOf(out)};
  const PictureRows picture{&rows, PictureLuma, PictureChroma, PictureStore,
                            converter.bandRowStep()};
  const FrameOutcome outcome = FilterPictureFrame(
      ctx.instance, ViewOf(ctx), picture, converter.format().width, converter.format().height);
  if (outcome == FrameOutcome::kPassedThrough) return QUORVEL_ENOMEM;
  if (outcome != FrameOutcome::kFiltered) return kNeedsImage;
  KeepStats(ctx);
  return QUORVEL_OK;
}

// Rows 0 .. height - 1 of a frame `width` wide in bands of whole multiples
// of `step` rows, spread over the context's threads; bands never share a
// row, so the result is the one of a single pass.
template <typename Rows>
void RunInBands(QuorvelContext& ctx, int width, int height, int32_t step, Rows rows) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  int32_t threads = 1;
  if (pixels >= kPixelsWorthSplitting) {
    ctx.instance.pool.Start(ActiveThreadCount(ctx.instance.options));
    threads = ctx.instance.pool.size();
  }
  const int32_t steps = (height + step - 1) / step;
  const int32_t bands = threads > 1 ? (steps < 2 * threads ? steps : 2 * threads) : 1;
  const int32_t bandRows = (steps + bands - 1) / bands * step;
  auto task = [&](int32_t band, int32_t) {
    const int32_t first = band * bandRows < height ? band * bandRows : height;
    const int32_t end = first + bandRows < height ? first + bandRows : height;
    if (first < end) rows(first, end);
  };
  ctx.instance.pool.Run(bands, task);
}

}  // namespace

namespace quorvel {

void SetContextAllocationFailsForTesting(QuorvelContext* ctx, bool fails) {
  ctx->allocationFailsForTesting = fails;
}

void SetContextFastBufferAllocationFailsForTesting(QuorvelContext* ctx, bool fails) {
  ctx->instance.fast.allocationFailsForTesting = fails;
}

void SetContextPicturesThroughImageForTesting(QuorvelContext* ctx, bool through) {
  ctx->picturesThroughImageForTesting = through;
}

void ForceContextCpuLevel(QuorvelContext* ctx, CpuLevel level) {
  ctx->instance.options.levelForced = true;
  ctx->instance.options.forcedLevel = level;
  ctx->instance.kernels = &SharedKernelTable(ActiveCpuLevel(ctx->instance.options));
}

YcImage::~YcImage() {
  std::free(pixels_);
}

bool YcImage::Reserve(size_t pixels, bool fails) {
  if (pixels <= capacity_) return true;
  if (fails || pixels > SIZE_MAX / sizeof(YcPixel)) return false;
  void* p = std::malloc(pixels * sizeof(YcPixel));
  if (!p) return false;
  std::free(pixels_);
  pixels_ = static_cast<YcPixel*>(p);
  capacity_ = pixels;
  return true;
}

}  // namespace quorvel

extern "C" {

int quorvel_filter_yc(QuorvelContext* ctx, int16_t* yc, int width, int height,
                      ptrdiff_t stride_pixels) {
  if (!ctx || !yc || !SideValid(width) || !SideValid(height) || stride_pixels < width ||
      stride_pixels > INT32_MAX)
    return QUORVEL_EINVAL;
  const size_t stride = static_cast<size_t>(stride_pixels);
  if (stride > SIZE_MAX / sizeof(YcPixel) / static_cast<size_t>(height)) return QUORVEL_EINVAL;
  // A scratch image, when one is made, shares the frame's geometry; only its
  // visible pixels are ever touched.
  YcPixel* frame = reinterpret_cast<YcPixel*>(yc);
  YcPixel* result;
  const int status = RunFrame(*ctx, frame, width, height, static_cast<int32_t>(stride_pixels),
                              QUORVEL_SCAN_UNKNOWN, &result);
  if (status != QUORVEL_OK) return status;  // passed through: the frame is as it came
  if (result != frame)
    RunInBands(*ctx, width, height, 1, [&](int32_t first, int32_t end) {
      for (int32_t r = first; r < end; ++r)
        std::memcpy(frame + static_cast<size_t>(r) * stride,
                    result + static_cast<size_t>(r) * stride,
                    static_cast<size_t>(width) * sizeof(YcPixel));
    });
  return QUORVEL_OK;
}

int quorvel_filter(QuorvelContext* ctx, const QuorvelPicture* in, QuorvelPicture* out) {
  PictureFormat format{}, outFormat{};
  if (!ctx || !in || !out || !FormatOf(*in, &format) || !FormatOf(*out, &outFormat) ||
      !SameFormat(format, outFormat))
    return QUORVEL_EINVAL;
  int status = FitConverter(*ctx, format);
  if (status != QUORVEL_OK) return status;
  const SampleConverter& converter = *ctx->converter;
  status = FilterPictureRows(*ctx, converter, *in, *out);
  if (status != kNeedsImage) return status;

  // Through an image of YC pixels, made only for the frames that need it.
  const size_t pixels = static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
  if (!ctx->edit.Reserve(pixels, ctx->allocationFailsForTesting)) return QUORVEL_ENOMEM;
  const PicturePlanes source = PlanesOf(*in);
  YcPixel* edit = ctx->edit.data();
  const int32_t step = converter.bandRowStep();
  RunInBands(*ctx, format.width, format.height, step,
             [&](int32_t first, int32_t end) { converter.ToYcRows(source, edit, first, end); });
  YcPixel* result;
  status = RunFrame(*ctx, edit, format.width, format.height, format.width, in->scan, &result);
  if (status != QUORVEL_OK) return status;  // out untouched
  const bool view = OutputIsView(ctx->settings, in->scan);
  const MutablePicturePlanes target = MutablePlanesOf(*out);
  RunInBands(*ctx, format.width, format.height, step, [&](int32_t first, int32_t end) {
    converter.FromYcRows(source, result, view, target, first, end);
  });
  return QUORVEL_OK;
}

}  // extern "C"
