// Reading the current settings from the record the host passes in.
#pragma once

#include "host/filter_table.h"

inline int32_t TrackValue(const FilterTable* fp, Track t) {
  return fp->track[t];
}

// A check box counts as on only when its value is exactly 1.
inline bool CheckOn(const FilterTable* fp, Check c) {
  return fp->check[c] == 1;
}

// Whether the host is saving (its isSaving answers exactly 1). A host that
// gives no isSaving function counts as saving: the answer that never puts a
// diagnostic view into a saved file.
inline bool HostIsSaving(const FilterTable* fp, void* editHandle) {
  const HostFunctions* functions = fp->hostFunctions;
  if (!functions || !functions->isSaving) return true;
  return functions->isSaving(editHandle) == 1;
}
