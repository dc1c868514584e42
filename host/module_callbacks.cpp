// The module's four callbacks, each over the module's one instance.
#include "host/callbacks.h"
#include "host/module_instance.h"

FilterInstance& ModuleInstance() {
  // Never destroyed: no destructor may join threads while the process, or
  // the editor unloading the module, is going down.
  static FilterInstance* const instance = new FilterInstance;
  return *instance;
}

void SetThreadCountForHost(int32_t threads) {
  ModuleInstance().options.threads = threads < 0 ? 0 : threads;
}

namespace {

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

int32_t QV_CDECL FilterUpdate(FilterTable* fp, int32_t) {
  UpdateFilterInstance(ModuleInstance(), fp);
  return 1;
}

int32_t QV_CDECL FilterProc(FilterTable* fp, FrameInfo* fpip) {
  FilterFrame(ModuleInstance(), fp, fpip);
  return 1;
}
