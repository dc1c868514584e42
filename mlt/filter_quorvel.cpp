// SPDX-License-Identifier: BSD-2-Clause
// The MLT filter `quorvel`: each frame's image filtered in place through a
// library context of the filter's own, with the settings its properties
// hold at that frame (so keyframed properties work).
//
// MLT 7.12 renders in parallel (a consumer's real_time=-N, as the editors'
// exports do) by running N render threads over one service network: the
// one filter instance's get_image runs on all N at once, for different
// frames (traced: one filter pointer, N thread ids, N frames inside
// get_image together; real_time=N likewise, and -1 or 1 one frame at a
// time). So each frame in flight takes a context of the instance's pool,
// and the `threads` setting, the library threads of the whole filter, is
// split over the contexts.
//
// MLT never slices a native filter: a filter that runs on slices does so
// itself (frei0r's wrapper reads `threads` as a slice count, some core
// filters do the same). This one always hands the library the whole
// picture, which the strength map and the interlace decision need.
#include "mlt/filter_quorvel.h"

#include <framework/mlt.h>
#include <quorvel/quorvel.h>

#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "mlt/context_pool.h"
#include "mlt/image_map.h"
#include "mlt/properties.h"

namespace quorvel_mlt {
namespace {

// What one filter instance owns. Its frames run on several threads at
// once: the contexts are the pool's, the rest is the mutex's.
struct FilterState {
  ContextPool contexts;
  std::mutex mutex;
  // Each refusal and failure is logged once, not on every frame.
  std::set<std::string> logged;
  // Frames the producer marked progressive that, with interlace on, were
  // judged interlaced and so smoothed field by field.
  long progressive_judged_interlaced = 0;
  long progressive_filtered = 0;
};

// The scan the frame's producer states: its progressive flag, 1 or 0; a
// frame without the flag is of unknown scan, which interlace=auto treats as
// interlaced.
int FrameScan(mlt_frame frame) {
  mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
  if (!mlt_properties_get(properties, "progressive")) return QUORVEL_SCAN_UNKNOWN;
  return mlt_properties_get_int(properties, "progressive") ? QUORVEL_SCAN_PROGRESSIVE
                                                           : QUORVEL_SCAN_INTERLACED;
}

// The matrix MLT will turn an RGB image into Y'CbCr with: the profile's.
int ProfileMatrix(mlt_filter filter) {
  mlt_profile profile = mlt_service_profile(MLT_FILTER_SERVICE(filter));
  if (!profile) return QUORVEL_MATRIX_BT709;
  switch (profile->colorspace) {
    case 601:
    case 170:
    case 470:
    case 624:
      return QUORVEL_MATRIX_BT601;
    default:
      return QUORVEL_MATRIX_BT709;
  }
}

// Logs `line` on the filter unless this instance has logged it already.
// Called with the state's mutex held.
void LogOnce(mlt_filter filter, FilterState* state, const std::string& line) {
  if (state->logged.insert(line).second) {
    mlt_log_error(MLT_FILTER_SERVICE(filter), "%s\n", line.c_str());
  }
}

int GetImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width, int* height,
             int /*writable*/) {
  mlt_filter filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  const mlt_image_format asked = *format;
  // The producer's own image, not what the next service asked for: MLT's
  // conversion to that (4:2:0 to its packed 4:2:2, say) resamples chroma,
  // which skin protection reads. MLT converts after the filter instead.
  mlt_image_format got = FormatToRequest(asked);
  int error = mlt_frame_get_image(frame, image, &got, width, height, 1);
  if (error) return error;
  if (!*image) {
    *format = got;
    return 0;
  }
  if (!Takes(got) && frame->convert_image) {
    error = frame->convert_image(frame, image, &got, FormatToConvertTo(asked));
    if (error) return error;
  }
  *format = got;

  auto* state = static_cast<FilterState*>(filter->child);
  // A property that is not a value of its setting, or a value outside its
  // range, leaves the frame unfiltered: the command refuses such a value
  // rather than guessing at another.
  QuorvelSettings settings;
  std::vector<Refusal> refused;
  const bool settings_ok =
      SettingsAt(MLT_FILTER_PROPERTIES(filter), mlt_filter_get_position(filter, frame),
                 mlt_filter_get_length2(filter, frame), &settings, &refused);
  if (!refused.empty()) {
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const Refusal& r : refused) LogOnce(filter, state, r.message);
  }
  if (!settings_ok) return 0;

  ImageFacts facts;
  facts.full_range = mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame), "full_range") ? 1 : 0;
  facts.scan = FrameScan(frame);
  facts.matrix = ProfileMatrix(filter);

  const ContextPool::Lease lease =
      state->contexts.Take(settings.threads, int64_t{*width} * int64_t{*height});
  int rc = QUORVEL_ENOMEM;
  QuorvelFrameStats stats{};
  bool counted = false;
  if (lease.slot) {
    PooledContext& slot = *lease.slot;
    rc = Apply(&slot, settings, lease.threads);
    if (rc == QUORVEL_OK) {
      rc = FilterImage(slot.context, *image, got, *width, *height, facts, &slot.scratch);
    }
    counted = rc == QUORVEL_OK && settings.interlace == QUORVEL_INTERLACE_ON &&
              facts.scan == QUORVEL_SCAN_PROGRESSIVE &&
              quorvel_frame_stats(slot.context, &stats) == QUORVEL_OK;
    state->contexts.Give(lease.slot);
  }
  if (rc != QUORVEL_OK) {
    // The image is as it came: every failure of the library touches nothing.
    std::lock_guard<std::mutex> lock(state->mutex);
    LogOnce(filter, state,
            std::string("frames ") + std::to_string(*width) + "x" + std::to_string(*height) + " " +
                mlt_image_format_name(got) + " left unfiltered: " + quorvel_error_string(rc));
    return 0;
  }
  if (counted) {
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->progressive_filtered;
    state->progressive_judged_interlaced += stats.interlaced ? 1 : 0;
  }
  return 0;
}

mlt_frame Process(mlt_filter filter, mlt_frame frame) {
  mlt_frame_push_service(frame, filter);
  mlt_frame_push_get_image(frame, GetImage);
  return frame;
}

void Close(mlt_filter filter) {
  auto* state = static_cast<FilterState*>(filter->child);
  if (state) {
    // Said once, when the filter's work is done: the frames' own flag was
    // right there, and interlace=auto would have followed it.
    if (state->progressive_judged_interlaced > 0) {
      mlt_log_warning(MLT_FILTER_SERVICE(filter),
                      "%ld of %ld frames marked progressive were judged interlaced and smoothed "
                      "field by field (interlace=on); interlace=auto trusts the stream's "
                      "progressive flag\n",
                      state->progressive_judged_interlaced, state->progressive_filtered);
    }
    delete state;
  }
  filter->child = nullptr;
  filter->close = nullptr;
  filter->parent.close = nullptr;
  mlt_service_close(&filter->parent);
}

}  // namespace

mlt_filter FilterQuorvelInit(mlt_profile, mlt_service_type, const char*, const char*) {
  mlt_filter filter = mlt_filter_new();
  if (!filter) return nullptr;
  auto* state = new (std::nothrow) FilterState;
  if (!state) {
    mlt_filter_close(filter);
    return nullptr;
  }
  filter->child = state;
  filter->process = Process;
  filter->close = Close;
  // The defaults stand on the filter, so that hosts show them.
  SetDefaults(MLT_FILTER_PROPERTIES(filter));
  return filter;
}

}  // namespace quorvel_mlt
