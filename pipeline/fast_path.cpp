// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/fast_path.h"

#include <cstring>

#include "interlace/detect_interlace.h"
#include "pipeline/comb_bands.h"
#include "pipeline/fast_buffers.h"
#include "pipeline/filter_instance.h"
#include "pipeline/strength_bands.h"
#include "smoothing/neighbourhood.h"
#include "strength/histogram_split.h"
#include "strength/strength_map.h"

namespace quorvel {

namespace {

// Below this many pixels a frame runs on the host's thread alone.
constexpr int64_t kPixelsWorthSplitting = 32 * 1024;

// Bands are whole multiples of 8 rows, so that no block of the flatness map
// is split between two bands; a few bands per thread even out the load.
struct Bands {
  int32_t rows = 0;
  int32_t count = 0;
};

Bands SplitIntoBands(int32_t height, int32_t threads) {
  Bands b;
  int32_t rows = (height + 3 * threads - 1) / (3 * threads);
  const int32_t fewest = (height + kMaxTasks - 1) / kMaxTasks;
  if (rows < fewest) rows = fewest;
  if (rows < 16) rows = 16;
  b.rows = (rows + 7) / 8 * 8;
  b.count = (height + b.rows - 1) / b.rows;
  return b;
}

inline size_t RowIndex(int32_t row, int32_t stride) {
  return static_cast<size_t>(row) * static_cast<size_t>(stride);
}

// The threads a frame of this size runs on, starting the pool if needed.
int32_t ThreadsFor(FilterInstance& instance, int32_t width, int32_t height) {
  if (!instance.kernels) instance.kernels = &SharedKernelTable(ActiveCpuLevel(instance.options));
  if (static_cast<int64_t>(width) * height < kPixelsWorthSplitting) return 1;
  instance.pool.Start(ActiveThreadCount(instance.options));
  return instance.pool.size();
}

// The buffers and the threads for a frame of this size; false when the
// buffers cannot be had.
bool PrepareFrame(FilterInstance& instance, int32_t width, int32_t height, int32_t* threads) {
  *threads = ThreadsFor(instance, width, height);
  return FitFastBuffers(instance.fast, width, height, *threads, *instance.kernels);
}

struct FrameGeometry {
  int32_t width, height, stride;
};

// The smoothing of row j into t.newLuma.
void SmoothRow(const StrengthBand& band, ThreadScratch& t, int32_t j, bool blurMode2, bool blur5x5,
               float coefficient) {
  Neighbourhood n;
  NeighbourRows(j, band.height, n);
  const int32_t rows[5] = {j, ClampInto(n.up1, band.height), ClampInto(n.down1, band.height),
                           ClampInto(n.up2, band.height), ClampInto(n.down2, band.height)};
  SmoothRowInput in;
  for (int i = 0; i < 5; ++i) in.rows[i] = ClampedLuma(band, t, rows[i]);
  for (int i = 0; i < 5; ++i) {
    in.rowsAsDouble[i] = blurMode2 ? ClampedLumaAsDouble(t, rows[i]) : nullptr;
    in.rowsTimesR[i] = blurMode2 ? ClampedLumaTimesR(t, rows[i]) : nullptr;
  }
  in.strength = t.strength;
  in.luma = t.newLuma;
  in.width = band.width;
  in.coefficient = coefficient;
  t.kernels->smooth.smoothRow[blurMode2][blur5x5](in);
}

// ---- The frame ----------------------------------------------------------

struct FrameJob {
  FilterInstance* instance;
  FastBuffers* fast;
  const KernelTable* kernels;
  const Frame* frame;
  FrameGeometry g;
  Bands bands;
  bool viewRequested = false;
  bool inPlace = false;  // the result goes into the frame image itself
  // Set: the frame is read from and written into this picture, and
  // `frame` holds its geometry alone.
  const PictureRows* picture = nullptr;
  bool interlaced = false;
  bool skinProtect = false;
  StrengthBand strength;
  bool showStrength = false;
  bool blurMode2 = false;
  bool blur5x5 = false;
  float coefficient = 0.0f;
};

// First stage: the luma plane and the histogram of each band, and with the
// interlace stage on, the comb count of each band.
void LoadAndCountTask(FrameJob& job, int32_t task, int32_t thread, bool countCombs) {
  ThreadScratch& t = job.fast->threads[thread];
  const int32_t from = task * job.bands.rows;
  const int32_t to = from + job.bands.rows < job.g.height ? from + job.bands.rows : job.g.height;
  int32_t* histogram = job.fast->histograms[task].bins;
  std::memset(histogram, 0, 16 * sizeof(int32_t));
  const size_t skinStride = SkinStride(job.g.width);
  const PictureRows* picture = job.picture;
  for (int32_t r = from; r < to; ++r) {
    int16_t* luma = job.fast->lumaPlane + RowIndex(r, job.g.width);
    uint8_t* skin = job.skinProtect ? job.fast->skinPlane + r * skinStride : nullptr;
    if (!picture) {
      job.kernels->pixel.lumaOfRow(job.frame->edit + RowIndex(r, job.g.stride), luma, job.g.width,
                                   histogram, skin);
      continue;
    }
    picture->luma(picture->context, r, luma);
    job.kernels->pixel.histogramRow(luma, job.g.width, histogram);
    if (!skin) continue;
    // The strength and smoothing rows are free until the next stage: they
    // hold the chroma, converted once for the rows that share it.
    if (r == from || r % picture->chromaRows == 0)
      picture->chroma(picture->context, r, t.strength, t.newLuma);
    job.kernels->pixel.skinRow(luma, t.strength, t.newLuma, job.g.width, skin);
  }
  job.fast->counts[task].count = 0;
  if (!countCombs) return;
  const BandRows rows{job.fast->lumaPlane, from, to,
                      ImageRows{job.frame->edit, job.g.width, job.g.stride, &t}};
  const PictureBandRows pictureRows{job.fast->lumaPlane, from, to, job.g.width, picture, &t};
  CombBand band;
  band.luma = picture ? LumaRowSource{PictureBandRow, &pictureRows} : LumaRowSource{BandRow, &rows};
  band.width = job.g.width;
  band.height = job.g.height;
  band.from = from;
  band.to = to;
  band.filtered = true;
  band.combLevel = job.instance->thresholds.combLevel;
  // The comb map goes straight into the luma of the view's image: nothing
  // reads that image before the view, and no frame-sized map is held.
  band.map = job.viewRequested ? job.frame->scratch : nullptr;
  band.mapStride = static_cast<size_t>(job.g.stride);
  job.fast->counts[task].count = CountCombBand(band, t);
}

void EvenFieldCountTask(FrameJob& job, int32_t task, int32_t thread) {
  ThreadScratch& t = job.fast->threads[thread];
  const EvenFieldRows rows{job.fast->lumaPlane, job.g.width, job.g.height, &t};
  CombBand band;
  band.luma = LumaRowSource{EvenFieldRow, &rows};
  band.width = job.g.width;
  band.height = job.g.height;
  band.from = task * job.bands.rows;
  band.to = band.from + job.bands.rows < job.g.height ? band.from + job.bands.rows : job.g.height;
  band.filtered = false;
  band.combLevel = job.instance->thresholds.combLevel;
  band.map = nullptr;
  band.mapStride = 0;
  job.fast->counts[task].count = CountCombBand(band, t);
}

void InterlaceViewTask(FrameJob& job, int32_t task) {
  const int16_t tint = job.interlaced ? 2047 : 0;
  const int32_t from = task * job.bands.rows;
  const int32_t to = from + job.bands.rows < job.g.height ? from + job.bands.rows : job.g.height;
  // The luma already holds the comb map.
  for (int32_t r = from; r < to; ++r) {
    YcPixel* out = job.frame->scratch + RowIndex(r, job.g.stride);
    for (int32_t c = 0; c < job.g.width; ++c) {
      out[c].cb = 0;
      out[c].cr = tint;
    }
  }
}

// The strength map and the smoothing (or the strength view) of a band of
// rows of the frame as the next stages see it (field-separated when the
// frame is interlaced), each row written to its place in the frame.
void StrengthAndSmoothTask(FrameJob& job, int32_t task, int32_t thread) {
  ThreadScratch& t = job.fast->threads[thread];
  BeginStrengthBand(t);
  const int32_t from = task * job.bands.rows;
  const int32_t to = from + job.bands.rows < job.g.height ? from + job.bands.rows : job.g.height;
  for (int32_t j = from; j < to; ++j) {
    StrengthOfRow(job.strength, t, j);
    const int32_t frameRow = FrameRow(job.strength.order, j);
    if (job.picture) {
      // Each row goes straight into the picture, woven back into its place.
      SmoothRow(job.strength, t, j, job.blurMode2, job.blur5x5, job.coefficient);
      job.picture->store(job.picture->context, frameRow, t.newLuma,
                         job.fast->lumaPlane + RowIndex(frameRow, job.g.width));
      continue;
    }
    YcPixel* edit = job.frame->edit + RowIndex(frameRow, job.g.stride);
    // In place the row is its own output: its pass reads only its own chroma.
    YcPixel* out = job.inPlace ? edit : job.frame->scratch + RowIndex(frameRow, job.g.stride);
    if (job.showStrength) {
      job.kernels->pixel.greyRow(t.strength, out, job.g.width);
    } else {
      SmoothRow(job.strength, t, j, job.blurMode2, job.blur5x5, job.coefficient);
      job.kernels->pixel.mergeLumaRow(t.newLuma, edit, out, job.g.width);
    }
    if (job.inPlace) continue;
    if (job.interlaced) {
      // Weaving the fields back leaves the result in the frame image as
      // well. No later row reads this one of the frame image: the luma comes
      // from the plane, and only this row's own pass reads its chroma.
      std::memcpy(edit, out, static_cast<size_t>(job.g.width) * sizeof(YcPixel));
    } else {
      // The frame image keeps its luma clamped, as the stages leave it.
      job.kernels->pixel.clampInPlaceRow(
          edit, job.fast->lumaPlane + RowIndex(frameRow, job.g.width), job.g.width);
    }
  }
}

int32_t SumCounts(const FastBuffers& fast, int32_t tasks) {
  int32_t sum = 0;
  for (int32_t i = 0; i < tasks; ++i) sum += fast.counts[i].count;
  return sum;
}

// Runs a stage on the threads the fast buffers were fitted for. A pool that an
// earlier frame started keeps its workers, and each indexes its own scratch:
// a frame fitted for the calling thread alone, or buffers that hold fewer
// threads than the pool has (after a failed growth), run on the caller.
template <typename Fn>
void RunTasks(FilterInstance& instance, int32_t threads, int32_t tasks, Fn fn) {
  if (threads <= 1 || instance.pool.size() > instance.fast.threadCount) {
    for (int32_t task = 0; task < tasks; ++task) fn(task, 0);
    return;
  }
  instance.pool.Run(tasks, fn);
}

}  // namespace

namespace {

bool RunFrame(FilterInstance& instance, const SettingsView& settings, const Frame& frame,
              bool inPlace, const PictureRows* picture = nullptr) {
  FrameJob job;
  job.inPlace = inPlace;
  job.picture = picture;
  job.instance = &instance;
  job.fast = &instance.fast;
  job.frame = &frame;
  job.g = FrameGeometry{frame.width, frame.height, frame.stride};
  if (job.g.width <= 0 || job.g.height <= 0) return false;
  // A picture takes the smoothed luma alone: the views replace every sample.
  if (picture && (CheckOn(settings, kShowStrength) ||
                  (CheckOn(settings, kInterlace) && InterlaceViewRequested(settings))))
    return false;
  int32_t threads;
  if (!PrepareFrame(instance, job.g.width, job.g.height, &threads)) return false;
  job.kernels = instance.kernels;
  job.bands = SplitIntoBands(job.g.height, threads);

  // The skin bits are taken with the luma, while the pixels are at hand.
  job.skinProtect = CheckOn(settings, kSkinProtect);
  const bool interlaceStage = CheckOn(settings, kInterlace);
  if (interlaceStage) {
    job.viewRequested = InterlaceViewRequested(settings);
    // The view's comb map needs an image beside the frame's.
    if (job.viewRequested && inPlace) return false;
  }
  RunTasks(instance, threads, job.bands.count, [&](int32_t task, int32_t thread) {
    LoadAndCountTask(job, task, thread, interlaceStage);
  });
  FrameReport report;
  if (interlaceStage) {
    InterlaceDecision decision;
    JudgeInterlace(
        settings, SumCounts(instance.fast, job.bands.count),
        [&] {
          RunTasks(instance, threads, job.bands.count,
                   [&](int32_t task, int32_t thread) { EvenFieldCountTask(job, task, thread); });
          return SumCounts(instance.fast, job.bands.count);
        },
        decision);
    job.interlaced = decision.interlaced;
    report = FrameReport{decision.combs, decision.evenFieldCombs, job.interlaced,
                         job.interlaced && !job.viewRequested};
    instance.report = report;
    if (job.viewRequested) {
      RunTasks(instance, threads, job.bands.count,
               [&](int32_t task, int32_t) { InterlaceViewTask(job, task); });
      return true;
    }
  }

  int32_t histogram[16] = {};
  for (int32_t task = 0; task < job.bands.count; ++task)
    for (int i = 0; i < 16; ++i) histogram[i] += job.fast->histograms[task].bins[i];
  float unused;
  const DerivedThresholds& thresholds = instance.thresholds;
  StrengthBand& s = job.strength;
  s.order = RowOrder{job.interlaced, (job.g.height + 1) / 2};
  const PlaneRows plane{job.fast->lumaPlane, job.g.width, s.order};
  s.luma = LumaRowSource{PlaneRow, &plane};
  s.skin = job.skinProtect ? job.fast->skinPlane : nullptr;
  s.skinStride = SkinStride(job.g.width);
  s.width = job.g.width;
  s.height = job.g.height;
  s.threshold = DarkThreshold(HistogramSplit(histogram, &unused));
  s.blockSize = BlockSize(TrackValue(settings, kLowDiffRange));
  s.flatLimit = thresholds.flatLimit;
  job.showStrength = CheckOn(settings, kShowStrength);
  job.blurMode2 = CheckOn(settings, kBlurMode2);
  job.blur5x5 = CheckOn(settings, kBlur5x5);
  job.coefficient = thresholds.blurCoefficient;
  s.lumaAsDouble = !job.showStrength && job.blurMode2;
  PrepareStrengthBands(instance.flat, s);

  instance.report = report;
  RunTasks(instance, threads, job.bands.count,
           [&](int32_t task, int32_t thread) { StrengthAndSmoothTask(job, task, thread); });
  // Rows were written where weaving the fields back puts them, into both
  // images (in place: into the frame image), as after weaving.
  return true;
}

}  // namespace

bool FastFilterFrame(FilterInstance& instance, const SettingsView& settings, const Frame& frame) {
  return RunFrame(instance, settings, frame, false);
}

bool FastFilterFrameInPlace(FilterInstance& instance, const SettingsView& settings,
                            const Frame& frame) {
  return RunFrame(instance, settings, frame, true);
}

FrameOutcome FilterPictureFrame(FilterInstance& instance, const SettingsView& settings,
                                const PictureRows& picture, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return FrameOutcome::kNeedsScratch;
  // The same buffers as FilterFrame's, so that a frame passes through exactly
  // when it would there.
  if (!FitWorkBuffers(instance.buffers, width, height, width)) return FrameOutcome::kPassedThrough;
  if (instance.options.referenceStages) return FrameOutcome::kNeedsScratch;
  Frame geometry;
  geometry.width = width;
  geometry.height = height;
  geometry.stride = width;
  return RunFrame(instance, settings, geometry, true, &picture) ? FrameOutcome::kFiltered
                                                                : FrameOutcome::kNeedsScratch;
}

// ---- The stages one at a time --------------------------------------------

namespace {

bool CountImage(FilterInstance& instance, const Frame& g, const YcPixel* image, YcPixel* map,
                bool writeMap, int32_t combLevel, bool filtered, int32_t* count) {
  *count = 0;
  if (g.width <= 0 || g.height <= 0) return true;
  int32_t threads;
  if (!PrepareFrame(instance, g.width, g.height, &threads)) return false;
  FastBuffers& fast = instance.fast;
  const Bands bands = SplitIntoBands(g.height, threads);
  RunTasks(instance, threads, bands.count, [&](int32_t task, int32_t thread) {
    ThreadScratch& t = fast.threads[thread];
    const ImageRows rows{image, g.width, g.stride, &t};
    CombBand band;
    band.luma = LumaRowSource{ImageRow, &rows};
    band.width = g.width;
    band.height = g.height;
    band.from = task * bands.rows;
    band.to = band.from + bands.rows < g.height ? band.from + bands.rows : g.height;
    band.filtered = filtered;
    band.combLevel = combLevel;
    band.map = writeMap ? map : nullptr;
    band.mapStride = static_cast<size_t>(g.stride);
    fast.counts[task].count = CountCombBand(band, t);
  });
  *count = SumCounts(fast, bands.count);
  return true;
}

}  // namespace

bool FastCountCombs(FilterInstance& instance, const Frame& geometry, const YcPixel* image,
                    YcPixel* map, bool writeMap, int32_t combLevel, int32_t* count) {
  return CountImage(instance, geometry, image, map, writeMap, combLevel, true, count);
}

bool FastCountCombsRaw(FilterInstance& instance, const Frame& geometry, const YcPixel* image,
                       YcPixel* map, bool writeMap, int32_t combLevel, int32_t* count) {
  return CountImage(instance, geometry, image, map, writeMap, combLevel, false, count);
}

bool FastBuildStrengthMap(FilterInstance& instance, const Frame& frame, int32_t lowDiffRange,
                          bool skinProtect, float flatLimit) {
  const FrameGeometry g{frame.width, frame.height, frame.stride};
  if (g.width <= 0 || g.height <= 0) return true;
  int32_t threads;
  if (!PrepareFrame(instance, g.width, g.height, &threads)) return false;
  FastBuffers& fast = instance.fast;
  const KernelTable& kernels = *instance.kernels;
  const Bands bands = SplitIntoBands(g.height, threads);
  RunTasks(instance, threads, bands.count, [&](int32_t task, int32_t) {
    int32_t* histogram = fast.histograms[task].bins;
    std::memset(histogram, 0, 16 * sizeof(int32_t));
    const int32_t from = task * bands.rows;
    const int32_t to = from + bands.rows < g.height ? from + bands.rows : g.height;
    for (int32_t r = from; r < to; ++r) {
      int16_t* raw = fast.lumaPlane + RowIndex(r, g.width);
      YcPixel* edit = frame.edit + RowIndex(r, g.stride);
      kernels.pixel.lumaOfRow(edit, raw, g.width, histogram,
                              skinProtect ? fast.skinPlane + r * SkinStride(g.width) : nullptr);
      kernels.pixel.clampInPlaceRow(edit, raw, g.width);
    }
  });
  int32_t histogram[16] = {};
  for (int32_t task = 0; task < bands.count; ++task)
    for (int i = 0; i < 16; ++i) histogram[i] += fast.histograms[task].bins[i];
  float unused;
  StrengthBand s;
  s.order = RowOrder{};
  const PlaneRows plane{fast.lumaPlane, g.width, s.order};
  s.luma = LumaRowSource{PlaneRow, &plane};
  s.skin = skinProtect ? fast.skinPlane : nullptr;
  s.skinStride = SkinStride(g.width);
  s.width = g.width;
  s.height = g.height;
  s.threshold = DarkThreshold(HistogramSplit(histogram, &unused));
  s.blockSize = BlockSize(lowDiffRange);
  s.flatLimit = flatLimit;
  s.lumaAsDouble = false;
  PrepareStrengthBands(instance.flat, s);
  RunTasks(instance, threads, bands.count, [&](int32_t task, int32_t thread) {
    ThreadScratch& t = fast.threads[thread];
    BeginStrengthBand(t);
    const int32_t from = task * bands.rows;
    const int32_t to = from + bands.rows < g.height ? from + bands.rows : g.height;
    for (int32_t j = from; j < to; ++j) {
      StrengthOfRow(s, t, j);
      YcPixel* out = frame.scratch + RowIndex(j, g.stride);
      kernels.pixel.mergeLumaRow(t.strength, out, out, g.width);
    }
  });
  return true;
}

bool FastSmoothLuma(FilterInstance& instance, const Frame& frame, bool blurMode2, bool blur5x5,
                    float blurCoefficient) {
  const FrameGeometry g{frame.width, frame.height, frame.stride};
  if (g.width <= 0 || g.height <= 0) return true;
  int32_t threads;
  if (!PrepareFrame(instance, g.width, g.height, &threads)) return false;
  FastBuffers& fast = instance.fast;
  const KernelTable& kernels = *instance.kernels;
  const Bands bands = SplitIntoBands(g.height, threads);
  RunTasks(instance, threads, bands.count, [&](int32_t task, int32_t thread) {
    ThreadScratch& t = fast.threads[thread];
    BeginStrengthBand(t);
    const ImageRows rows{frame.edit, g.width, g.stride, &t};
    StrengthBand s{};
    s.luma = LumaRowSource{ImageRow, &rows};
    s.width = g.width;
    s.height = g.height;
    s.lumaAsDouble = blurMode2;
    const int32_t from = task * bands.rows;
    const int32_t to = from + bands.rows < g.height ? from + bands.rows : g.height;
    for (int32_t j = from; j < to; ++j) {
      YcPixel* out = frame.scratch + RowIndex(j, g.stride);
      kernels.pixel.lumaOfRow(out, t.strength, g.width, nullptr, nullptr);
      SmoothRow(s, t, j, blurMode2, blur5x5, blurCoefficient);
      kernels.pixel.mergeLumaRow(t.newLuma, frame.edit + RowIndex(j, g.stride), out, g.width);
    }
  });
  return true;
}

}  // namespace quorvel
