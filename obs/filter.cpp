// SPDX-License-Identifier: BSD-2-Clause
#include "obs/filter.h"

#include <obs-module.h>
#include <quorvel/quorvel.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "obs/frame_map.h"
#include "obs/properties.h"
#include "obs/texts.h"

namespace quorvel_obs {

namespace {

// One filter instance, made by Create and freed by Destroy. Update leaves settings in pending;
// FilterVideo copies them to current under the same lock, then maps the frame, opens the context
// if there is none and filters in place. FilterVideo uses context, current and logged without the
// lock as well, so Update must not touch them.
struct Filter {
  obs_source_t* self = nullptr;

  // Handed from update (OBS's UI or graphics thread) to the video thread,
  // which applies them before its next frame.
  std::mutex lock;
  QuorvelSettings pending{};
  bool changed = false;

  // The video thread's own: the context, opened with its first frame, the
  // settings it runs with, and what has been logged once already.
  QuorvelContext* context = nullptr;
  QuorvelSettings current{};
  std::set<std::string> logged;
};

// Gives a printable name in any case: a filter may have no parent yet, as when Create runs Update,
// and a null must not reach the %s of a log line.
const char* SourceName(const Filter& f) {
  obs_source_t* parent = obs_filter_get_parent(f.self);
  const char* name = parent ? obs_source_get_name(parent) : nullptr;
  return name ? name : "(no source)";
}

// Logs `what` once in the filter's life, however many frames bring it.
void LogOnce(Filter& f, int level, const std::string& key, const std::string& what) {
  // The key alone decides, not the text: insert gives false for a key already in the set, so a
  // second message under it is dropped even if it reads differently.
  if (!f.logged.insert(key).second) return;
  blog(level, "[quorvel] '%s': %s", SourceName(f), what.c_str());
}

// BT.601 when the frame's YUV-to-RGB matrix is the one OBS builds for
// BT.601 at the frame's format and range, else BT.709 (sRGB's matrix, and
// what OBS assumes by default).
int MatrixOf(const obs_source_frame& frame) {
  float matrix[16], low[3], high[3];
  if (!video_format_get_parameters_for_format(
          VIDEO_CS_601, frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, frame.format,
          matrix, low, high))
    return QUORVEL_MATRIX_BT709;
  // All 16 coefficients must agree to within 0.0001, which absorbs float rounding; a single one
  // further off means BT.709.
  for (int i = 0; i < 16; ++i)
    if (std::fabs(matrix[i] - frame.color_matrix[i]) > 1e-4f) return QUORVEL_MATRIX_BT709;
  return QUORVEL_MATRIX_BT601;
}

// Frames of a source OBS deinterlaces are interlaced; of others OBS knows
// nothing.
int ScanOf(const Filter& f) {
  obs_source_t* parent = obs_filter_get_parent(f.self);
  return parent && obs_source_get_deinterlace_mode(parent) != OBS_DEINTERLACE_MODE_DISABLE
             ? QUORVEL_SCAN_INTERLACED
             : QUORVEL_SCAN_UNKNOWN;
}

const char* GetName(void*) {
  // Static, since the returned pointer has to outlive the call; the fallback text is built once,
  // at the first call.
  static const std::string english = EnglishText(NameKey());
  const char* text = nullptr;
  return obs_module_get_string(NameKey().c_str(), &text) && text ? text : english.c_str();
}

void Update(void* data, obs_data_t* settings) {
  Filter& f = *static_cast<Filter*>(data);
  std::string refused;
  // Read before the lock is taken, so that the video thread waits for no more than the copy below.
  const QuorvelSettings s = SettingsFromData(settings, &refused);
  // Goes to blog directly, not through LogOnce, whose set of keys belongs to the video thread.
  if (!refused.empty())
    blog(LOG_WARNING, "[quorvel] '%s': settings out of range, kept at their defaults: %s",
         SourceName(f), refused.c_str());
  std::lock_guard<std::mutex> hold(f.lock);
  // Only the latest settings count: two updates between frames leave one change to apply.
  f.pending = s;
  f.changed = true;
}

void* Create(obs_data_t* settings, obs_source_t* source) {
  Filter* f = new Filter;
  f->self = source;
  // Sets changed, so that the first frame copies these settings into current before quorvel_open
  // reads them.
  Update(f, settings);
  return f;
}

void Destroy(void* data) {
  Filter* f = static_cast<Filter*>(data);
  quorvel_close(&f->context);
  delete f;
}

void Defaults(obs_data_t* settings) {
  SetDefaults(settings);
}

obs_properties_t* Properties(void*) {
  return MakeProperties();
}

// Every path returns the frame it was given, so a format, transfer or library error that rules out
// filtering does not drop the picture.
obs_source_frame* FilterVideo(void* data, obs_source_frame* frame) {
  Filter& f = *static_cast<Filter*>(data);
  {
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.changed) {
      f.current = f.pending;
      f.changed = false;
      // With no context yet there is nothing to tell: quorvel_open below takes current as it is.
      if (f.context && quorvel_set_settings(f.context, &f.current) != QUORVEL_OK)
        LogOnce(f, LOG_WARNING, "settings", "the library refused the settings; the old ones stay");
    }
  }
  const char* format = get_video_format_name(frame->format);
  QuorvelPicture picture;
  if (!PictureOf(frame->format, frame->data, frame->linesize, static_cast<int>(frame->width),
                 static_cast<int>(frame->height), frame->full_range, MatrixOf(*frame), ScanOf(f),
                 &picture)) {
    LogOnce(f, LOG_INFO, std::string("format ") + format,
            std::string(format) +
                " frames are not filtered (a format with alpha or without a "
                "layout of the library's); they pass through unchanged");
    return frame;
  }
  if (frame->trc == VIDEO_TRC_PQ || frame->trc == VIDEO_TRC_HLG) {
    const char* trc = frame->trc == VIDEO_TRC_PQ ? "PQ" : "HLG";
    LogOnce(f, LOG_INFO, std::string("hdr ") + format + " " + trc,
            std::string(format) + " frames with " + trc +
                " transfer (HDR) are not filtered, the filter's thresholds being for SDR; they "
                "pass through unchanged");
    return frame;
  }
  if (!f.context) {
    const int rc = quorvel_open(&f.context, &f.current);
    if (rc != QUORVEL_OK) {
      LogOnce(f, LOG_WARNING, "open",
              std::string("the filter could not start (") + quorvel_error_string(rc) +
                  "); frames pass through unchanged until it can");
      return frame;
    }
  }
  // Input and output are the same picture, whose planes are the frame's own, so the result lands
  // in the frame without a copy.
  const int rc = quorvel_filter(f.context, &picture, &picture);
  if (rc != QUORVEL_OK) {
    // The key holds format and error code but not the size, so a new size refused for the same
    // reason is not logged again.
    LogOnce(f, LOG_WARNING, std::string("refused ") + format + " " + std::to_string(rc),
            std::string(format) + " " + std::to_string(frame->width) + "x" +
                std::to_string(frame->height) + " frames were refused by the library (" +
                quorvel_error_string(rc) + "); they pass through unchanged");
  }
  return frame;
}

}  // namespace

void RegisterFilter() {
  obs_source_info info = {};
  info.id = kFilterId;
  info.type = OBS_SOURCE_TYPE_FILTER;
  info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
  info.get_name = GetName;
  info.create = Create;
  info.destroy = Destroy;
  info.update = Update;
  info.get_defaults = Defaults;
  info.get_properties = Properties;
  info.filter_video = FilterVideo;
  obs_register_source(&info);
}

}  // namespace quorvel_obs
