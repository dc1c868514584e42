// SPDX-License-Identifier: BSD-2-Clause
// The reference frames in tests/data/reference: cases.tsv names each case's
// geometry, stride, isSaving answer and settings; NN-input.yc.gz and
// NN-expected.yc.gz hold its frames.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<uint8_t> ReadGzip(const std::string& path) {
  std::vector<uint8_t> bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[1 << 16];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  gzclose(file);
  return bytes;
}

struct ReferenceCase {
  std::string name;
  int32_t width = 0, height = 0, frames = 0, stride = 0, isSaving = 0;
  std::string settings;  // "--name=value" options; the rest keep their defaults
};

// `dir` ends with a slash.
inline std::vector<ReferenceCase> LoadReferenceCases(const std::string& dir) {
  std::vector<ReferenceCase> cases;
  std::ifstream in(dir + "cases.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ReferenceCase c;
    fields >> c.name >> c.width >> c.height >> c.frames >> c.stride >> c.isSaving;
    std::getline(fields >> std::ws, c.settings);
    cases.push_back(c);
  }
  return cases;
}

}  // namespace qvtest
