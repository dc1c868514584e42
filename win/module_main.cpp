// SPDX-License-Identifier: BSD-2-Clause
// Entry point of quorvel.auf. Loading and unloading the module do none of the
// filter's work: the host's FilterInit and FilterExit calls acquire and
// release everything the filter uses.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
