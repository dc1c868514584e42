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
