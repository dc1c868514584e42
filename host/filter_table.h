// SPDX-License-Identifier: BSD-2-Clause
// Record layouts exchanged with the editor.
//
// On 32-bit x86 every record is a run of 32-bit words; where pointers are
// wider, the pointer words widen with them and the order stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/setting_ranges.h"
#include "common/yc_pixel.h"

namespace quorvel {

#if defined(_WIN32) && !defined(_WIN64)
#define QV_CDECL __cdecl
#else
#define QV_CDECL
#endif

#if defined(_WIN32)
#define QV_EXPORT __declspec(dllexport)
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

struct FilterTable;

using IsSavingFn = int32_t(QV_CDECL*)(void* editHandle);

// Only slot 5 is ever called; the others belong to the host.
struct HostFunctions {
  void* slots0To4[5];
  IsSavingFn isSaving;
};

struct FrameInfo {
  int32_t flag;  // not read
  YcPixel* edit;
  YcPixel* scratch;
  int32_t width;
  int32_t height;
  int32_t stride;         // pixels per image row
  int32_t words6To14[9];  // not read
  void* editHandle;
};

using FilterProcFn = int32_t(QV_CDECL*)(FilterTable* fp, FrameInfo* fpip);
using FilterInitFn = int32_t(QV_CDECL*)(FilterTable* fp);
using FilterExitFn = int32_t(QV_CDECL*)(FilterTable* fp);
using FilterUpdateFn = int32_t(QV_CDECL*)(FilterTable* fp, int32_t status);

struct FilterTable {
  int32_t flag;                   // word 0
  int32_t x, y;                   // words 1, 2
  const char* name;               // word 3
  int32_t trackCount;             // word 4
  const char* const* trackNames;  // word 5
  const int32_t* trackDefaults;   // word 6
  const int32_t* trackMinimums;   // word 7
  const int32_t* trackMaximums;   // word 8
  int32_t checkCount;             // word 9
  const char* const* checkNames;  // word 10
  const int32_t* checkDefaults;   // word 11
  FilterProcFn proc;              // word 12
  FilterInitFn init;              // word 13
  FilterExitFn exit;              // word 14
  FilterUpdateFn update;          // word 15
  void* windowProc;               // word 16
  int32_t* track;                 // word 17, filled by the host
  int32_t* check;                 // word 18, filled by the host
  void* extraData;                // word 19
  int32_t extraDataSize;          // word 20
  const char* information;        // word 21
  void* words22To23[2];           // words 22, 23
  HostFunctions* hostFunctions;   // word 24, filled by the host
  void* words25To34[10];          // words 25 to 34
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(FilterTable) == 35 * 4, "the table is 35 words");
static_assert(offsetof(FilterTable, name) == 3 * 4, "word 3");
static_assert(offsetof(FilterTable, proc) == 12 * 4, "word 12");
static_assert(offsetof(FilterTable, track) == 17 * 4, "word 17");
static_assert(offsetof(FilterTable, check) == 18 * 4, "word 18");
static_assert(offsetof(FilterTable, information) == 21 * 4, "word 21");
static_assert(offsetof(FilterTable, hostFunctions) == 24 * 4, "word 24");
static_assert(offsetof(FrameInfo, editHandle) == 15 * 4, "FrameInfo word 15");
static_assert(offsetof(HostFunctions, isSaving) == 5 * 4, "slot 5");
#endif

constexpr int32_t kFilterFlag = 0x00080000;

extern "C" QV_EXPORT FilterTable* QV_CDECL GetFilterTable();

}  // namespace quorvel
