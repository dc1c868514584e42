// SPDX-License-Identifier: BSD-2-Clause
// quorvel-obs.so: the OBS Studio module that registers the filter.
#include <obs-module.h>
#include <quorvel/quorvel.h>

#include "obs/filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("quorvel-obs", "en-US")

MODULE_EXPORT const char* obs_module_name(void) {
  return "quorvel";
}

MODULE_EXPORT const char* obs_module_description(void) {
  return "Luma smoothing of webcam, capture-card and media sources";
}

bool obs_module_load(void) {
  quorvel_obs::RegisterFilter();
  blog(LOG_INFO, "[quorvel] filter loaded, library %s", quorvel_version());
  return true;
}
