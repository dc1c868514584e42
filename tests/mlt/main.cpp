// SPDX-License-Identifier: BSD-2-Clause
// The MLT module's tests: a scratch folder, and a module folder for
// MLT_REPOSITORY (which replaces the system's folder rather than adding to
// it) holding links to every system module and to the built module.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/mlt/mlt_test_support.h"

namespace fs = std::filesystem;

namespace qvmlt {
namespace {
std::string scratch_dir, repository_dir;
}

const std::string& ScratchDir() {
  return scratch_dir;
}
const std::string& RepositoryDir() {
  return repository_dir;
}
std::string CommandPath() {
  return QV_COMMAND;
}

}  // namespace qvmlt

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/quorvel-mlt-XXXXXX";
  if (!mkdtemp(pattern)) {
    perror("mkdtemp");
    return 1;
  }
  qvmlt::scratch_dir = pattern;
  qvmlt::repository_dir = qvmlt::scratch_dir + "/modules";
  fs::create_directory(qvmlt::repository_dir);
  for (const auto& entry : fs::directory_iterator(QV_MLT_SYSTEM_MODULE_DIR)) {
    if (entry.path().extension() == ".so" && entry.path().filename() != "libmltquorvel.so") {
      fs::create_symlink(entry.path(), qvmlt::repository_dir / entry.path().filename());
    }
  }
  fs::create_symlink(QV_MLT_MODULE_FILE, fs::path(qvmlt::repository_dir) / "libmltquorvel.so");
  const int rc = RUN_ALL_TESTS();
  fs::remove_all(qvmlt::scratch_dir);
  return rc;
}
