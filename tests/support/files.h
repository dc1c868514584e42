// SPDX-License-Identifier: BSD-2-Clause
// Whole files in and out, for the tests of every room.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qvtest {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Throws when the bytes cannot all be written, so that a test never goes on
// with a fixture that is not there.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qvtest
