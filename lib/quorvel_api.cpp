// Contexts and their settings, error texts and the version.
#include <new>

#include "host/setting_table.h"
#include "lib/context.h"

namespace {

#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)

// The settings in the filter table's order, as the record holds them.
void ToRecordValues(const QuorvelSettings& s, int32_t tracks[kTrackCount],
                    int32_t checks[kCheckCount]) {
  tracks[kBlurThreshold] = s.blur_threshold;
  tracks[kLowDiffRange] = s.low_diff_range;
  tracks[kLowDiffThreshold] = s.low_diff_threshold;
  tracks[kInterlaceLevel] = s.interlace_level;
  tracks[kInterlaceCount] = s.interlace_count;
  tracks[kInterlaceCount2] = s.interlace_count2;
  checks[kSkinProtect] = s.skin_protect;
  checks[kBlurMode2] = s.blur_mode2;
  checks[kBlur5x5] = s.blur5x5;
  checks[kShowStrength] = s.show_strength;
  checks[kInterlace] = s.interlace;
  checks[kInterlaceTwoPass] = s.interlace_two_pass;
  checks[kShowInterlace] = s.show_interlace;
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
  QuorvelSettings d{};
  int32_t tracks[kTrackCount], checks[kCheckCount];
  for (int i = 0; i < kTrackCount; ++i) tracks[i] = kTrackDefaults[i];
  for (int i = 0; i < kCheckCount; ++i) checks[i] = kCheckDefaults[i];
  d.blur_threshold = tracks[kBlurThreshold];
  d.low_diff_range = tracks[kLowDiffRange];
  d.low_diff_threshold = tracks[kLowDiffThreshold];
  d.interlace_level = tracks[kInterlaceLevel];
  d.interlace_count = tracks[kInterlaceCount];
  d.interlace_count2 = tracks[kInterlaceCount2];
  d.skin_protect = checks[kSkinProtect];
  d.blur_mode2 = checks[kBlurMode2];
  d.blur5x5 = checks[kBlur5x5];
  d.show_strength = checks[kShowStrength];
  d.interlace = checks[kInterlace];
  d.interlace_two_pass = checks[kInterlaceTwoPass];
  d.show_interlace = checks[kShowInterlace];
  d.preview = 0;
  d.threads = 0;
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
