// SPDX-License-Identifier: BSD-2-Clause
// Writes the module's English locale file, data/locale/en-US.ini, from the
// library's descriptor and the module's own words; the build runs it.
//
//   quorvel_obs_locale FILE
#include <cstdio>

#include "obs/texts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel_obs_locale FILE\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "# The quorvel filter's English texts, made from the library's settings.\n");
  for (const quorvel_obs::LocaleEntry& e : quorvel_obs::EnglishTexts())
    std::fprintf(out, "%s=%s\n", e.key.c_str(), quorvel_obs::IniValue(e.text).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
