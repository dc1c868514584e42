/*
 * Sets up, retunes and tears down one filter instance, whose kernels, buffers, pool and thresholds
 * the functions share.
 */
#include "host/filter_instance.h"

FilterInstance::~FilterInstance() {
  // Runs even after an explicit stop, so StopFilterInstance must tolerate a second call.
  StopFilterInstance(*this);
}

bool StartFilterInstance(FilterInstance& instance) {
  // Only a pointer to the shared table is kept, so stopping doesn't free it.
  instance.kernels = &SharedKernelTable(ActiveCpuLevel(instance.options));
  return AllocateWorkBuffers(instance.buffers, kInitialWidth * kInitialHeight, kInitialWidth,
                             kInitialHeight);
}

void StopFilterInstance(FilterInstance& instance) {
  FreeWorkBuffers(instance.buffers);
  instance.pool.Stop();
  FreeFastBuffers(instance.fast);
}

void UpdateFilterInstance(FilterInstance& instance, const FilterTable* fp) {
  // Replaces the thresholds whole; kernels and buffers stay.
  instance.thresholds = DeriveThresholds(fp->track, fp->check);
}
