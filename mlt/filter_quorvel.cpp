// The MLT filter `quorvel`: each frame's image filtered in place through the
// filter's own library context, with the settings its properties hold at
// that frame (so keyframed properties work).
//
// MLT never slices a native filter: a filter that runs on slices does so
// itself (frei0r's wrapper reads `threads` as a slice count, some core
// filters do the same). This one always hands the library the whole
// picture, which the strength map and the interlace decision need; its
// `threads` property is the library's thread count and nothing else.
#include "mlt/filter_quorvel.h"

#include <framework/mlt.h>
#include <quorvel/quorvel.h>

#include <mutex>
#include <new>
#include <vector>

#include "mlt/image_map.h"
#include "mlt/properties.h"

namespace quorvel_mlt {
namespace {

// What one filter instance owns. MLT may render frames of the same filter
// on several threads at once; the library context is used by one at a time.
struct FilterState {
  std::mutex mutex;
  QuorvelContext* context = nullptr;
  QuorvelSettings applied{};
  std::vector<uint8_t> scratch;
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

int GetImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width, int* height,
             int /*writable*/) {
  mlt_filter filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  mlt_image_format wanted = FormatToRequest(*format);
  const int error = mlt_frame_get_image(frame, image, &wanted, width, height, 1);
  if (error) return error;
  *format = wanted;

  // A value outside its range leaves the frame unfiltered: the command
  // refuses such a value rather than guessing at another.
  QuorvelSettings settings;
  if (!SettingsAt(MLT_FILTER_PROPERTIES(filter), mlt_filter_get_position(filter, frame),
                  mlt_filter_get_length2(filter, frame), MLT_FILTER_SERVICE(filter), &settings)) {
    return 0;
  }
  ImageFacts facts;
  facts.full_range = mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame), "full_range") ? 1 : 0;
  facts.scan = FrameScan(frame);

  auto* state = static_cast<FilterState*>(filter->child);
  std::lock_guard<std::mutex> lock(state->mutex);
  int rc = QUORVEL_OK;
  if (!state->context) {
    rc = quorvel_open(&state->context, &settings);
    if (rc == QUORVEL_OK) state->applied = settings;
  } else if (!SameSettings(settings, state->applied)) {
    rc = quorvel_set_settings(state->context, &settings);
    if (rc == QUORVEL_OK) state->applied = settings;
  }
  if (rc == QUORVEL_OK) {
    rc = FilterImage(state->context, *image, wanted, *width, *height, facts, &state->scratch);
  }
  if (rc != QUORVEL_OK) {
    // The image is as it came: every failure of the library touches nothing.
    mlt_log_error(MLT_FILTER_SERVICE(filter), "frame %dx%d %s left unfiltered: %s\n", *width,
                  *height, mlt_image_format_name(wanted), quorvel_error_string(rc));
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
    quorvel_close(&state->context);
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
