// SPDX-License-Identifier: BSD-2-Clause
// The static table the host reads through GetFilterTable.
#include "host/filter_table.h"

#include "host/callbacks.h"
#include "host/setting_table.h"

namespace quorvel {

namespace {

FilterTable kTable = {
    kFilterFlag,
    0,
    0,
    kFilterName,
    kTrackCount,
    kTrackNames,
    kTrackDefaults,
    kTrackMinimums,
    kTrackMaximums,
    kCheckCount,
    kCheckNames,
    kCheckDefaults,
    FilterProc,
    FilterInit,
    FilterExit,
    FilterUpdate,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    kFilterInformation,
    {nullptr, nullptr},
    nullptr,
    {},
};

}  // namespace

extern "C" FilterTable* QV_CDECL GetFilterTable() {
  return &kTable;
}

}  // namespace quorvel
