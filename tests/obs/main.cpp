// SPDX-License-Identifier: BSD-2-Clause
// The OBS filter's tests. Before any test, one run of the host says whether
// libobs can start a display here; when it cannot, the tests are skipped as
// a whole with exit status 77, which `make obs-test` reports as a skip, not
// a pass.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/obs/obs_test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const qvobs::HostRun probe = qvobs::RunHost("");
  if (probe.no_display) {
    std::printf("quorvel_obs_tests: SKIPPED, libobs cannot start a display here:\n%s\n",
                probe.output.c_str());
    return 77;
  }
  if (probe.status != 0) {
    std::printf("quorvel_obs_tests: the host does not start:\n%s\n", probe.output.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
