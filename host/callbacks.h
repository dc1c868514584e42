// SPDX-License-Identifier: BSD-2-Clause
// The four callbacks named in the filter table.
#pragma once

#include "host/filter_table.h"

namespace quorvel {

int32_t QV_CDECL FilterProc(FilterTable* fp, FrameInfo* fpip);
int32_t QV_CDECL FilterInit(FilterTable* fp);
int32_t QV_CDECL FilterExit(FilterTable* fp);
int32_t QV_CDECL FilterUpdate(FilterTable* fp, int32_t status);

}  // namespace quorvel
