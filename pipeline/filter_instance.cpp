// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/filter_instance.h"

namespace quorvel {

FilterInstance::~FilterInstance() {
  StopFilterInstance(*this);
}

bool StartFilterInstance(FilterInstance& instance) {
  // The kernels are picked before the allocation and stay set if it fails, so a later frame has
  // only the buffers to retry.
  instance.kernels = &SharedKernelTable(ActiveCpuLevel(instance.options));
  return AllocateWorkBuffers(instance.buffers, kInitialWidth * kInitialHeight, kInitialWidth,
                             kInitialHeight);
}

void StopFilterInstance(FilterInstance& instance) {
  FreeWorkBuffers(instance.buffers);
  instance.pool.Stop();
  FreeFastBuffers(instance.fast);
}

void UpdateFilterInstance(FilterInstance& instance, const SettingsView& settings) {
  // FilterFrame reads the check boxes afresh but takes these thresholds as stored, so changed
  // settings reach them only through this call.
  instance.thresholds = DeriveThresholds(settings.track, settings.check);
}

}  // namespace quorvel
