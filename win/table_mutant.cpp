// SPDX-License-Identifier: BSD-2-Clause
// A stand-in module for the tests of the test host's table check: it loads
// quorvel.auf from its own folder, copies its table and everything the table
// points to, and spoils one thing, chosen by the environment variable
// QV_TABLE_MUTATION:
//   (unset)   nothing: a faithful copy, which must pass every check
//   0 to 34   that word of the table (a number word changed, a text or an
//             array copied with one entry changed, a callback cleared)
//   stdcall   FilterProc, FilterInit, FilterExit and FilterUpdate reached
//             through functions that remove their own arguments
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/filter_table.h"

using namespace quorvel;

namespace {

// Presents another module's filter table as this module's own. The first GetFilterTable call has
// Build load the real module, copy its table and lists into these globals, point the copy at them
// and then apply the chosen change. Calls through the copied table reach the real callbacks by way
// of gReal, with the caller's arguments passed on unchanged.
FilterTable gTable;
// Set by Build before the table is handed out. The real module is never unloaded here, so the
// pointer stays good for the forwarding functions.
const FilterTable* gReal = nullptr;

// Storage of this module's own: the test host rejects pointers that lie outside the module it
// loaded, and the changes need writable copies.
char gName[64], gInformation[64];
char gTrackLabels[kTrackCount][64], gCheckLabels[kCheckCount][64];
const char* gTrackLabelPointers[kTrackCount];
const char* gCheckLabelPointers[kCheckCount];
int32_t gTrackDefaults[kTrackCount], gTrackMinimums[kTrackCount], gTrackMaximums[kTrackCount];
int32_t gCheckDefaults[kCheckCount];

int32_t __cdecl Proc(FilterTable* fp, FrameInfo* fpip) {
  return gReal->proc(fp, fpip);
}
int32_t __cdecl Init(FilterTable* fp) {
  return gReal->init(fp);
}
int32_t __cdecl Exit(FilterTable* fp) {
  return gReal->exit(fp);
}
int32_t __cdecl Update(FilterTable* fp, int32_t status) {
  return gReal->update(fp, status);
}
// With __stdcall on 32-bit x86 the callee removes its arguments: 8 bytes here and in StdUpdate, 4
// in StdInit and StdExit. The test host measures this after each call.
int32_t __stdcall StdProc(FilterTable* fp, FrameInfo* fpip) {
  return gReal->proc(fp, fpip);
}
int32_t __stdcall StdInit(FilterTable* fp) {
  return gReal->init(fp);
}
int32_t __stdcall StdExit(FilterTable* fp) {
  return gReal->exit(fp);
}
int32_t __stdcall StdUpdate(FilterTable* fp, int32_t status) {
  return gReal->update(fp, status);
}

// `to` must hold 64 bytes. strncpy adds no terminator when the text has 63 or more, hence the
// explicit zero.
void CopyText(char* to, const char* from) {
  std::strncpy(to, from, 63);
  to[63] = 0;
}

// Returns false when the real module or its export cannot be found. The change comes last, so it
// touches only the copies and is not overwritten by them.
bool Build() {
  char path[MAX_PATH];
  HMODULE self = nullptr;
  // Looks the module up by an address inside it, since a null name would give the program's
  // executable. The reference count is left alone, so nothing has to be released.
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&Build), &self);
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  std::string real(path, length);
  // Keeps the folder with its separator. Without a separator, npos + 1 wraps to 0 and the bare
  // file name remains.
  real = real.substr(0, real.find_last_of("\\/") + 1) + "quorvel.auf";
  HMODULE module = LoadLibraryA(real.c_str());
  if (!module) return false;
  using Entry = FilterTable*(QV_CDECL*)();
  const auto entry =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "GetFilterTable")));
  if (!entry) return false;
  gReal = entry();

  gTable = *gReal;
  CopyText(gName, gReal->name);
  CopyText(gInformation, gReal->information);
  for (int i = 0; i < kTrackCount; ++i) {
    CopyText(gTrackLabels[i], gReal->trackNames[i]);
    gTrackLabelPointers[i] = gTrackLabels[i];
    gTrackDefaults[i] = gReal->trackDefaults[i];
    gTrackMinimums[i] = gReal->trackMinimums[i];
    gTrackMaximums[i] = gReal->trackMaximums[i];
  }
  for (int i = 0; i < kCheckCount; ++i) {
    CopyText(gCheckLabels[i], gReal->checkNames[i]);
    gCheckLabelPointers[i] = gCheckLabels[i];
    gCheckDefaults[i] = gReal->checkDefaults[i];
  }
  // The structure copy still points into the real module until these assignments.
  gTable.name = gName;
  gTable.information = gInformation;
  gTable.trackNames = gTrackLabelPointers;
  gTable.trackDefaults = gTrackDefaults;
  gTable.trackMinimums = gTrackMinimums;
  gTable.trackMaximums = gTrackMaximums;
  gTable.checkNames = gCheckLabelPointers;
  gTable.checkDefaults = gCheckDefaults;
  gTable.proc = Proc;
  gTable.init = Init;
  gTable.exit = Exit;
  gTable.update = Update;

  const char* mutation = std::getenv("QV_TABLE_MUTATION");
  if (!mutation || !*mutation) return true;
  if (std::strcmp(mutation, "stdcall") == 0) {
    // The cast gets past the differing calling convention in the type, so callers still make a
    // cdecl call.
    gTable.proc = reinterpret_cast<FilterProcFn>(reinterpret_cast<void*>(&StdProc));
    gTable.init = reinterpret_cast<FilterInitFn>(reinterpret_cast<void*>(&StdInit));
    gTable.exit = reinterpret_cast<FilterExitFn>(reinterpret_cast<void*>(&StdExit));
    gTable.update = reinterpret_cast<FilterUpdateFn>(reinterpret_cast<void*>(&StdUpdate));
    return true;
  }
  const int word = std::atoi(mutation);
  uint32_t* words = reinterpret_cast<uint32_t*>(&gTable);
  switch (word) {
    case 3:
      // Flipping the lowest bit of the last byte keeps the length; in the information text, 0x32
      // becomes 0x33.
      gName[std::strlen(gName) - 1] ^= 1;
      break;
    case 21:
      gInformation[std::strlen(gInformation) - 1] ^= 1;
      break;
    case 5:
      gTrackLabels[kTrackCount - 1][0] ^= 1;
      break;
    case 10:
      // Both labels stay valid texts, so only a comparison by position notices the swap.
      std::swap(gCheckLabelPointers[0], gCheckLabelPointers[1]);
      break;
    case 6:
      ++gTrackDefaults[kTrackCount - 1];
      break;
    case 7:
      ++gTrackMinimums[kTrackCount - 1];
      break;
    case 8:
      ++gTrackMaximums[1];
      break;
    case 11:
      ++gCheckDefaults[kCheckCount - 1];
      break;
    case 12:
    case 13:
    case 14:
    case 15:
      // A null callback fails the host's test that the address lies inside the module.
      words[word] = 0;
      break;
    default:
      // A plain number goes up by one: a flag word of 0x00080000 becomes 0x00080001, a zero word
      // 1.
      ++words[word];
  }
  return true;
}

}  // namespace

extern "C" __declspec(dllexport) FilterTable* QV_CDECL GetFilterTable() {
  // The static runs Build once, so repeated calls return the same address, or null each time if it
  // failed.
  static const bool built = Build();
  return built ? &gTable : nullptr;
}
