// SPDX-License-Identifier: BSD-2-Clause
// The MLT module libmltquorvel.so: the filter `quorvel` and its metadata.
#include <dlfcn.h>
#include <framework/mlt.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "mlt/filter_quorvel.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The folder that holds this module's file, links resolved.
std::string ModuleFolder() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return {};
  std::string path(resolved);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The metadata file: in MLT's data folder, where the system's modules keep
// theirs, else in the data folder beside the module's own prefix
// (PREFIX/lib/mlt-7 -> PREFIX/share/mlt-7), which serves an install under
// another prefix and the build tree alike.
mlt_properties Metadata(mlt_service_type, const char*, void* data) {
  const std::string file = std::string("quorvel/") + static_cast<const char*>(data);
  if (const char* mlt_data = mlt_environment("MLT_DATA")) {
    const std::string path = std::string(mlt_data) + "/" + file;
    if (IsFile(path)) return mlt_properties_parse_yaml(path.c_str());
  }
  const std::string folder = ModuleFolder();
  if (!folder.empty()) {
    const std::string path = folder + "/../../share/mlt-7/" + file;
    if (IsFile(path)) return mlt_properties_parse_yaml(path.c_str());
  }
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  MLT_REGISTER(mlt_service_filter_type, "quorvel", quorvel_mlt::FilterQuorvelInit);
  MLT_REGISTER_METADATA(mlt_service_filter_type, "quorvel", Metadata,
                        const_cast<char*>("filter_quorvel.yml"));
}
