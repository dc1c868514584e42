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

#include <cstring>
#include <mutex>
#include <new>
#include <string>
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

bool SameSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  for (const Property& p : Properties()) {
    if (a.*p.field != b.*p.field) return false;
  }
  return true;
}

// interlace=auto: the frame's own progressive flag, as its producer set it,
// turns the interlace stage off (1) or on (0); a frame without the flag gets
// the stage, as with interlace=1.
bool InterlaceAuto(mlt_filter filter) {
  const char* value = mlt_properties_get(MLT_FILTER_PROPERTIES(filter), "interlace");
  return value && std::strcmp(value, "auto") == 0;
}

bool FrameInterlaced(mlt_frame frame) {
  mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
  return !mlt_properties_get(properties, "progressive") ||
         mlt_properties_get_int(properties, "progressive") == 0;
}

// The settings at this frame. A value outside its range is reported by
// name and leaves the frame unfiltered: the command refuses such a value
// rather than guessing at another.
bool SettingsAt(mlt_filter filter, mlt_frame frame, QuorvelSettings* settings) {
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  const mlt_position position = mlt_filter_get_position(filter, frame);
  const mlt_position length = mlt_filter_get_length2(filter, frame);
  quorvel_default_settings(settings);
  bool ok = true;
  for (const Property& p : Properties()) {
    if (!mlt_properties_get(properties, p.name)) continue;
    if (p.field == &QuorvelSettings::interlace && InterlaceAuto(filter)) {
      settings->interlace = FrameInterlaced(frame) ? 1 : 0;
      continue;
    }
    const int v = mlt_properties_anim_get_int(properties, p.name, position, length);
    if (v < p.minimum || v > p.maximum) {
      mlt_log_error(MLT_FILTER_SERVICE(filter), "%s=%d is outside %d..%d; frame left unfiltered\n",
                    p.name, v, p.minimum, p.maximum);
      ok = false;
    }
    settings->*p.field = v;
  }
  return ok;
}

int GetImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width, int* height,
             int /*writable*/) {
  mlt_filter filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  mlt_image_format wanted = FormatToRequest(*format);
  const int error = mlt_frame_get_image(frame, image, &wanted, width, height, 1);
  if (error) return error;
  *format = wanted;

  QuorvelSettings settings;
  if (!SettingsAt(filter, frame, &settings)) return 0;
  const int full_range = mlt_properties_get_int(MLT_FRAME_PROPERTIES(frame), "full_range") ? 1 : 0;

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
    rc = FilterImage(state->context, *image, wanted, *width, *height, full_range, &state->scratch);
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
  QuorvelSettings defaults;
  quorvel_default_settings(&defaults);
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  for (const Property& p : Properties()) {
    mlt_properties_set_int(properties, p.name, defaults.*p.field);
  }
  return filter;
}

}  // namespace quorvel_mlt
