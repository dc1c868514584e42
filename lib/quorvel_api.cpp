// SPDX-License-Identifier: BSD-2-Clause
// Contexts and their settings, error texts and the version.
#include <new>

#include "lib/context.h"
#include "lib/descriptor.h"

using namespace quorvel;

namespace {

#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)

// The settings as the record holds them: the descriptor lists the sliders,
// then the check boxes, in table order. The interlace stage's check box is
// set per picture (auto follows its scan).
void ToRecordValues(const QuorvelSettings& s, int32_t tracks[kTrackCount],
                    int32_t checks[kCheckCount]) {
  for (int i = 0; i < kTrackCount; ++i) tracks[i] = s.*kSettingEntries[i].field;
  for (int i = 0; i < kCheckCount; ++i) checks[i] = s.*kSettingEntries[kTrackCount + i].field;
}

void ApplySettings(QuorvelContext& ctx, const QuorvelSettings& s) {
  ctx.settings = s;
  ToRecordValues(s, ctx.tracks, ctx.checks);
  ctx.instance.options.threads = s.threads > kMaxThreads ? kMaxThreads : s.threads;
  ctx.instance.options.levelForced = s.cpu != QUORVEL_CPU_AUTO;
  ctx.instance.options.forcedLevel = static_cast<CpuLevel>(s.cpu - QUORVEL_CPU_SCALAR);
  ctx.instance.kernels = &SharedKernelTable(ActiveCpuLevel(ctx.instance.options));
  // As the editor's update callback: the thresholds follow the settings.
  quorvel::SettingsView view;
  view.track = ctx.tracks;
  view.check = ctx.checks;
  UpdateFilterInstance(ctx.instance, view);
}

}  // namespace

extern "C" {

void quorvel_default_settings(QuorvelSettings* s) {
  if (!s) return;
  QuorvelSettings d{};
  for (const quorvel::SettingEntry& e : quorvel::kSettingEntries) d.*e.field = e.info.default_value;
  *s = d;
}

int quorvel_open(QuorvelContext** ctx, const QuorvelSettings* s) {
  if (!ctx || !s || !quorvel::SettingsValid(*s)) return QUORVEL_EINVAL;
  QuorvelContext* c = new (std::nothrow) QuorvelContext;
  if (!c) return QUORVEL_ENOMEM;
  ApplySettings(*c, *s);
  if (!StartFilterInstance(c->instance)) {
    delete c;
    return QUORVEL_ENOMEM;
  }
  *ctx = c;
  return QUORVEL_OK;
}

int quorvel_set_settings(QuorvelContext* ctx, const QuorvelSettings* s) {
  if (!ctx || !s || !quorvel::SettingsValid(*s)) return QUORVEL_EINVAL;
  ApplySettings(*ctx, *s);
  return QUORVEL_OK;
}

void quorvel_close(QuorvelContext** ctx) {
  if (!ctx || !*ctx) return;
  delete *ctx;
  *ctx = nullptr;
}

int quorvel_frame_stats(const QuorvelContext* ctx, QuorvelFrameStats* stats) {
  if (!ctx || !stats || !ctx->hasStats) return QUORVEL_EINVAL;
  *stats = ctx->stats;
  return QUORVEL_OK;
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
