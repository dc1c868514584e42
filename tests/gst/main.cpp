// SPDX-License-Identifier: BSD-2-Clause
// The element's tests run real GStreamer: gst-launch-1.0 and the plug-in as
// built, found through GST_PLUGIN_PATH, with a registry of their own in a
// scratch folder so that no other run's cache is read or written.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/gst/gst_test_support.h"

namespace qvgst {
namespace {
std::string scratch;
}  // namespace

const std::string& ScratchDir() {
  return scratch;
}
std::string PluginDir() {
  return QV_GST_PLUGIN_DIR;
}
std::string CommandPath() {
  return QV_COMMAND;
}

}  // namespace qvgst

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-gst-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  qvgst::scratch = pattern;
  // Set before gst_init and inherited by every gst-launch-1.0 the tests run.
  ::setenv("GST_PLUGIN_PATH", QV_GST_PLUGIN_DIR, 1);
  ::unsetenv("GST_PLUGIN_PATH_1_0");
  ::setenv("GST_REGISTRY", (pattern + "/registry.bin").c_str(), 1);
  ::unsetenv("GST_REGISTRY_1_0");
  gst_init(&argc, &argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return rc;
}
