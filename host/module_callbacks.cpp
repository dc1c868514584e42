// SPDX-License-Identifier: BSD-2-Clause
// The module's four callbacks, each over the module's one instance.
#include "common/frame.h"
#include "common/settings_view.h"
#include "host/callbacks.h"
#include "host/module_instance.h"

namespace quorvel {

FilterInstance& ModuleInstance() {
  // Never destroyed: no destructor may join threads while the process, or
  // the editor unloading the module, is going down. Its workers are its own,
  // so that FilterExit, outside the loader's lock, is what ends them.
  static FilterInstance* const instance = new FilterInstance(ThreadPool::Workers::kOwn);
  return *instance;
}

void SetThreadCountForHost(int32_t threads) {
  ModuleInstance().options.threads = threads < 0 ? 0 : threads;
}

namespace {

// Whether the editor is saving (its isSaving answers exactly 1). An editor
// that gives no isSaving function counts as saving: the answer that never
// puts a diagnostic view into a saved file.
bool HostIsSaving(const FilterTable* fp, void* editHandle) {
  const HostFunctions* functions = fp->hostFunctions;
  if (!functions || !functions->isSaving) return true;
  return functions->isSaving(editHandle) == 1;
}

void PickKernels(FilterInstance& instance) {
  instance.kernels = &SharedKernelTable(ActiveCpuLevel(instance.options));
}

}  // namespace

void ForceCpuLevel(CpuLevel level) {
  ModuleInstance().options.levelForced = true;
  ModuleInstance().options.forcedLevel = level;
  PickKernels(ModuleInstance());
}

void ClearForcedCpuLevel() {
  ModuleInstance().options.levelForced = false;
  PickKernels(ModuleInstance());
}

void UseReferenceStagesForHost(bool on) {
  ModuleInstance().options.referenceStages = on;
}

void SetWorkBufferAllocationFailsForTesting(bool fails) {
  ModuleInstance().buffers.allocationFailsForTesting = fails;
}

void SetFastBufferAllocationFailsForTesting(bool fails) {
  ModuleInstance().fast.allocationFailsForTesting = fails;
}

int32_t QV_CDECL FilterInit(FilterTable*) {
  StartFilterInstance(ModuleInstance());
  return 1;
}

int32_t QV_CDECL FilterExit(FilterTable*) {
  StopFilterInstance(ModuleInstance());
  return 1;
}

// The record's own arrays, read by the stages at the point of use.
SettingsView RecordSettings(const FilterTable* fp) {
  SettingsView view;
  view.track = fp->track;
  view.check = fp->check;
  return view;
}

int32_t QV_CDECL FilterUpdate(FilterTable* fp, int32_t) {
  UpdateFilterInstance(ModuleInstance(), RecordSettings(fp));
  return 1;
}

int32_t QV_CDECL FilterProc(FilterTable* fp, FrameInfo* fpip) {
  struct SavingQuestion {
    const FilterTable* fp;
    void* editHandle;
  } question{fp, fpip->editHandle};
  SettingsView settings = RecordSettings(fp);
  settings.owner = &question;
  settings.isSaving = [](const void* owner) {
    const SavingQuestion& q = *static_cast<const SavingQuestion*>(owner);
    return HostIsSaving(q.fp, q.editHandle);
  };
  Frame frame;
  frame.edit = fpip->edit;
  frame.scratch = fpip->scratch;
  frame.width = fpip->width;
  frame.height = fpip->height;
  frame.stride = fpip->stride;
  FilterFrame(ModuleInstance(), settings, &frame);
  // The result's image is the one `edit` now names.
  fpip->edit = frame.edit;
  fpip->scratch = frame.scratch;
  return 1;
}

}  // namespace quorvel
