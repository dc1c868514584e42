// Contexts and their settings, error texts and the version.
#include <new>

#include "host/setting_table.h"
#include "lib/context.h"

namespace {

#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)

// Each field of the settings by its slider or check box, in table order.
constexpr int QuorvelSettings::*kTrackFields[kTrackCount] = {
    &QuorvelSettings::blur_threshold,     &QuorvelSettings::low_diff_range,
    &QuorvelSettings::low_diff_threshold, &QuorvelSettings::interlace_level,
    &QuorvelSettings::interlace_count,    &QuorvelSettings::interlace_count2};
constexpr int QuorvelSettings::*kCheckFields[kCheckCount] = {
    &QuorvelSettings::skin_protect,  &QuorvelSettings::blur_mode2,
    &QuorvelSettings::blur5x5,       &QuorvelSettings::show_strength,
    &QuorvelSettings::interlace,     &QuorvelSettings::interlace_two_pass,
    &QuorvelSettings::show_interlace};

// The settings as the record holds them.
void ToRecordValues(const QuorvelSettings& s, int32_t tracks[kTrackCount],
                    int32_t checks[kCheckCount]) {
  for (int i = 0; i < kTrackCount; ++i) tracks[i] = s.*kTrackFields[i];
  for (int i = 0; i < kCheckCount; ++i) checks[i] = s.*kCheckFields[i];
}

// Sliders within the table's ranges, check boxes and preview 0 or 1, a
// thread count not negative (counts above the most the filter uses are
// taken as that most).
bool SettingsValid(const QuorvelSettings& s) {
  int32_t tracks[kTrackCount], checks[kCheckCount];
  ToRecordValues(s, tracks, checks);
  for (int i = 0; i < kTrackCount; ++i)
    if (tracks[i] < kTrackMinimums[i] || tracks[i] > kTrackMaximums[i]) return false;
  for (int i = 0; i < kCheckCount; ++i)
    if (checks[i] != 0 && checks[i] != 1) return false;
  return (s.preview == 0 || s.preview == 1) && s.threads >= 0;
}

int32_t QV_CDECL IsSaving(void* editHandle) {
  return static_cast<const QuorvelContext*>(editHandle)->settings.preview == 1 ? 0 : 1;
}

void ApplySettings(QuorvelContext& ctx, const QuorvelSettings& s) {
  ctx.settings = s;
  ToRecordValues(s, ctx.tracks, ctx.checks);
  ctx.instance.options.threads = s.threads > kMaxThreads ? kMaxThreads : s.threads;
  // As the host's update callback: the thresholds follow the settings.
  UpdateFilterInstance(ctx.instance, &ctx.record);
}

}  // namespace

extern "C" {

void quorvel_default_settings(QuorvelSettings* s) {
  if (!s) return;
  QuorvelSettings d{};  // preview 0, threads 0
  for (int i = 0; i < kTrackCount; ++i) d.*kTrackFields[i] = kTrackDefaults[i];
  for (int i = 0; i < kCheckCount; ++i) d.*kCheckFields[i] = kCheckDefaults[i];
  *s = d;
}

int quorvel_open(QuorvelContext** ctx, const QuorvelSettings* s) {
  if (!ctx || !s || !SettingsValid(*s)) return QUORVEL_EINVAL;
  QuorvelContext* c = new (std::nothrow) QuorvelContext;
  if (!c) return QUORVEL_ENOMEM;
  c->record.track = c->tracks;
  c->record.check = c->checks;
  c->functions.isSaving = IsSaving;
  c->record.hostFunctions = &c->functions;
  ApplySettings(*c, *s);
  if (!StartFilterInstance(c->instance)) {
    delete c;
    return QUORVEL_ENOMEM;
  }
  *ctx = c;
  return QUORVEL_OK;
}

int quorvel_set_settings(QuorvelContext* ctx, const QuorvelSettings* s) {
  if (!ctx || !s || !SettingsValid(*s)) return QUORVEL_EINVAL;
  ApplySettings(*ctx, *s);
  return QUORVEL_OK;
}

void quorvel_close(QuorvelContext** ctx) {
  if (!ctx || !*ctx) return;
  delete *ctx;
  *ctx = nullptr;
}

const char* quorvel_error_string(int code) {
  switch (code) {
    case QUORVEL_OK:
      return "success";
    case QUORVEL_EINVAL:
      return "invalid argument";
    case QUORVEL_ENOMEM:
      return "out of memory";
    default:
      return "unknown error";
  }
}

const char* quorvel_version(void) {
  return QV_STRINGIFY(QUORVEL_VERSION_MAJOR) "." QV_STRINGIFY(
      QUORVEL_VERSION_MINOR) "." QV_STRINGIFY(QUORVEL_VERSION_PATCH);
}

}  // extern "C"
